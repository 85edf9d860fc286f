# Our own code compiles warning-free with both compilers. Warnings stop the build in every configuration the
# Makefile makes (tests, the GCC pass, ThreadSanitizer, fuzzing); a plain configure leaves them warnings, so that a
# newer compiler's new warning does not keep someone from building the program at all.
option(VESK_WERROR "Treat warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic)
if(VESK_WERROR)
  add_compile_options(-Werror)
endif()

# GCC 12's flow analysis at -O2/-O3 reports "maybe uninitialized" on engaged
# std::optional members it cannot follow; a Debug build keeps the warning on.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-Wno-maybe-uninitialized)
endif()

# GCC before 14 reports every member a C++20 designated initializer leaves out as missing, although those members
# take their default initializers by the language's rules (GCC bug 96868). Clang keeps the warning in the test build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
  add_compile_options(-Wno-missing-field-initializers)
endif()
