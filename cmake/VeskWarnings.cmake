# Warnings are errors everywhere in our own code.
add_compile_options(-Wall -Wextra -Wpedantic -Werror)

# GCC 12's flow analysis at -O2/-O3 reports "maybe uninitialized" on engaged
# std::optional members it cannot follow; a Debug build keeps the warning on.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-Wno-maybe-uninitialized)
endif()
