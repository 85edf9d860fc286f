# VESK_COMPILE_ONLY: a pass that only compiles, for the second compiler's warnings (make test runs it with Clang).
# Each translation unit is checked with -fsyntax-only (see tools/compile-only.sh): templates are instantiated and
# every front-end warning is raised, but no code is generated, nothing is linked and no test is listed. The
# benchmarks and the fuzz targets are compiled too, so that a change which breaks them shows here.
option(VESK_COMPILE_ONLY "Check every source for warnings without generating code or linking" OFF)

if(VESK_COMPILE_ONLY)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VESK_COMPILE_ONLY needs Clang (configure with CMAKE_CXX_COMPILER=clang++-16)")
  endif()
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/tools/compile-only.sh")
  # Archives and executables are stand-ins: the objects they would hold are empty.
  set(CMAKE_CXX_CREATE_STATIC_LIBRARY "<CMAKE_COMMAND> -E touch <TARGET>")
  set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_COMMAND> -E touch <TARGET>")
  # The stand-in executables cannot list their tests.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
