# VESK_CCACHE: every compile goes through Debian's ccache, with its cache in the user's cache folder (ccache's
# own default), so that a second build of the same sources, in this clone or a fresh one, recompiles only what
# changed. Paths are made relative to the source tree in the cache key, in the debug information and in __FILE__
# (GoogleTest's assertions and Qt's messages carry it into nearly every object), so that two clones in different
# folders share their entries.
option(VESK_CCACHE "Compile through ccache when it is installed" ON)

if(VESK_CCACHE)
  find_program(VESK_CCACHE_PROGRAM ccache)
  if(VESK_CCACHE_PROGRAM)
    set(launcher
        "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
        "CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime" "${VESK_CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
  else()
    message(STATUS "ccache not found: compiling without a cache")
  endif()
endif()
