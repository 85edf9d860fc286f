# Compile-time economy for every target of the tree: unity batches and, when asked for, precompiled headers.
#
# Nothing here needs an edit when a file or a target is added: vesk_tune_targets(), called once at the end of the
# top-level CMakeLists.txt, walks every target defined under the source tree (those made by vesk_add_layer and
# vesk_add_test_folder and those made by a plain add_executable alike) and
#
#  * compiles its sources in batches of VESK_UNITY_BATCH_SIZE files (CMake's unity build). Every .cpp of a batch
#    shares one translation unit, so file-local names (anonymous namespaces, statics, `using namespace`) must not
#    clash across the files of one target (a library, or a test executable, which may gather several folders): give
#    them names specific to their file. Most of a batch's time goes to what its files share (Qt, GoogleTest and the
#    layers' headers, and the templates they instantiate), so larger batches cost less in all: the
#    sanitizer build of everything took 41 CPU-minutes with batches of 6 and 31 with batches of 16 (same machine and
#    load, no compiler cache). A file that cannot live in a
#    batch keeps out of it, compiled alone, when
#      - its name matches one of VESK_UNITY_EXCLUDE (below), or it includes Boost.Beast (a minute of compile
#        each, kept apart so that it never holds back a batch and a batch's small edit never recompiles it), or
#      - it carries the line `// vesk: no-unity-build` (with the reason next to it) in its first lines.
#    Configure with -DVESK_UNITY=OFF to compile every file alone (e.g. to check a file's own includes).
#
#  * precompiles, per target, the heavy headers its link closure can see: the standard library always; Qt Core and
#    Network, GoogleTest, nlohmann-json and Google Benchmark when the target links them (directly or through a
#    layer). A target with fewer than VESK_PCH_MIN_SOURCES sources (a fuzz target) gains nothing and gets none.
#    Off unless configured with -DVESK_PCH=ON: with unity batches each header is read once per batch already, and
#    making a precompiled header per target cost more than it saved (sanitizer build of src/ and tests: 18.4
#    CPU-minutes with them, 14.8 without; GCC's pass over src/: 393 s with, 382 s without). A precompiled header
#    also records the folder it was made in, so the compiler cache could not share it between two clones.
option(VESK_UNITY "Compile the sources of each target in unity batches" ON)
option(VESK_PCH "Precompile the standard library, Qt, GoogleTest and nlohmann-json headers per target" OFF)
set(VESK_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")
set(VESK_PCH_MIN_SOURCES 3 CACHE STRING "Fewest compiled sources for a target to get precompiled headers")

# Regular expressions matched against each source's path below the source tree.
set(VESK_UNITY_EXCLUDE
    "Beast"                      # Boost.Beast users: slow to compile, best alone
    "/Relay/Transport"           # the relay's WebSocket transport (Beast behind its narrow interface)
    "/Relay/[^/]*Transport[^/]*\\.cpp$"
    "/support/[^/]*Relay[^/]*\\.cpp$"  # the test relay (Beast server)
)
set(VESK_UNITY_MARKER "// vesk: no-unity-build")

set(VESK_PCH_STD
    <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdlib> <functional> <limits> <map> <memory>
    <mutex> <optional> <set> <span> <string> <string_view> <type_traits> <utility> <variant> <vector>)
set(VESK_PCH_QT_CORE <QtCore/QCoreApplication> <QtCore/QMetaObject> <QtCore/QObject> <QtCore/QString>
                     <QtCore/QTimer> <QtCore/QThread>)
set(VESK_PCH_QT_NETWORK <QtNetwork/QHostAddress> <QtNetwork/QNetworkProxy> <QtNetwork/QTcpServer>
                        <QtNetwork/QTcpSocket>)
set(VESK_PCH_GTEST <gtest/gtest.h>)
set(VESK_PCH_JSON <nlohmann/json.hpp>)
set(VESK_PCH_BENCHMARK <benchmark/benchmark.h>)

# Every target linked by `target`, directly or through others (aliases resolved, generator expressions of the
# $<LINK_ONLY:x> kind opened).
function(_vesk_link_closure target outVar)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      list(APPEND queue "${aliased}")
    endif()
    get_target_property(type "${item}" TYPE)
    get_target_property(imported "${item}" IMPORTED)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs "${item}" LINK_LIBRARIES)
      if(libs)
        list(APPEND queue ${libs})
      endif()
    endif()
    get_target_property(ilibs "${item}" INTERFACE_LINK_LIBRARIES)
    if(ilibs)
      list(APPEND queue ${ilibs})
    endif()
  endwhile()
  set(${outVar} ${seen} PARENT_SCOPE)
endfunction()

function(_vesk_tune_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(sourceDir ${target} SOURCE_DIR)
  set(compiled)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(cpp|cc|cxx)$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${sourceDir}" OUTPUT_VARIABLE path)
      list(APPEND compiled "${path}")
    endif()
  endforeach()
  list(LENGTH compiled count)

  if(VESK_UNITY AND count GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VESK_UNITY_BATCH_SIZE})
    # GCC takes every .cpp a batch includes for a header, and warns when a class with linkage (a pimpl's Impl)
    # holds a member of a file-local type: the hazard it guards against, one class seen differently by several
    # translation units, cannot happen to a .cpp that exactly one batch includes.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
    foreach(path IN LISTS compiled)
      file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
      set(alone OFF)
      foreach(pattern IN LISTS VESK_UNITY_EXCLUDE)
        if("/${relative}" MATCHES "${pattern}")
          set(alone ON)
        endif()
      endforeach()
      if(NOT alone AND EXISTS "${path}")
        file(STRINGS "${path}" marked LIMIT_COUNT 1 LIMIT_INPUT 4096 REGEX "^${VESK_UNITY_MARKER}")
        if(marked)
          set(alone ON)
        endif()
      endif()
      # Boost.Beast's templates take GCC minutes per file once the sanitizers instrument optimised code, and such a
      # file sits on the critical path of every test executable; in an optimised sanitizer build it compiles
      # unoptimised (and so without the precompiled headers, which are made for the optimised flags).
      if(EXISTS "${path}")
        file(STRINGS "${path}" beast LIMIT_COUNT 1 REGEX "^#include <boost/beast")
        if(beast)
          set(alone ON)
          if(VESK_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
            set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -O0
                                        SKIP_PRECOMPILE_HEADERS ON)
          endif()
        endif()
      endif()
      if(alone)
        set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()

  if(VESK_PCH AND NOT count LESS VESK_PCH_MIN_SOURCES)
    _vesk_link_closure(${target} closure)
    set(headers ${VESK_PCH_STD})
    if(Qt6::Core IN_LIST closure)
      list(APPEND headers ${VESK_PCH_QT_CORE})
    endif()
    if(Qt6::Network IN_LIST closure)
      list(APPEND headers ${VESK_PCH_QT_NETWORK})
    endif()
    if(GTest::gtest IN_LIST closure OR GTest::GTest IN_LIST closure)
      list(APPEND headers ${VESK_PCH_GTEST})
    endif()
    if(nlohmann_json::nlohmann_json IN_LIST closure)
      list(APPEND headers ${VESK_PCH_JSON})
    endif()
    if(benchmark::benchmark IN_LIST closure)
      list(APPEND headers ${VESK_PCH_BENCHMARK})
    endif()
    list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    list(TRANSFORM headers APPEND ">")
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

# Applies the above to every target defined in `directory` and below.
function(vesk_tune_targets directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    _vesk_tune_target(${target})
  endforeach()
  get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    vesk_tune_targets("${child}")
  endforeach()
endfunction()
