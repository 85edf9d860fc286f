# VESK_COMPILE_ONLY: a pass that compiles every source, benchmarks and fuzz targets included, for one compiler's
# warnings, but links nothing and lists no test. `make test` runs it with GCC in the Release configuration: GCC
# raises part of its warnings only while it optimises, so each translation unit is compiled for real, and the code
# is thrown away (tools/compile-only.sh). With Clang the pass stops after the front end (-fsyntax-only), where
# all of Clang's warnings are raised.
option(VESK_COMPILE_ONLY "Check every source for warnings without keeping code or linking" OFF)

if(VESK_COMPILE_ONLY)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/tools/compile-only.sh;--syntax-only")
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/tools/compile-only.sh;--discard-code")
  else()
    message(FATAL_ERROR "VESK_COMPILE_ONLY knows GCC and Clang")
  endif()
  # Archives and executables are stand-ins: the objects they would hold are empty.
  set(CMAKE_CXX_CREATE_STATIC_LIBRARY "<CMAKE_COMMAND> -E touch <TARGET>")
  set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_COMMAND> -E touch <TARGET>")
  # The stand-in executables cannot list their tests.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
