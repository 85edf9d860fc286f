# VESK_COMPILE_ONLY: a pass that compiles the code that ships (src/) once more, for one compiler's warnings, and
# links nothing. `make test` runs it with GCC in the Release configuration: GCC raises part of its warnings only
# while it optimises, so each translation unit is compiled for real. Test, benchmark and fuzz code is left out:
# the sanitizer build compiles all of it with Clang and warnings as errors. The objects are kept so that the
# compiler cache can hand them back on the next run.
option(VESK_COMPILE_ONLY "Compile src/ for warnings without linking" OFF)

if(VESK_COMPILE_ONLY)
  # Archives and executables are stand-ins: nothing is linked or run.
  set(CMAKE_CXX_CREATE_STATIC_LIBRARY "<CMAKE_COMMAND> -E touch <TARGET>")
  set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_COMMAND> -E touch <TARGET>")
endif()
