# One library per source folder. Sources are found by glob so that adding a file
# needs no edit here; a folder with no .cpp yet becomes an interface library.
# AREAS names the sub-folders that belong to the same library.
#
#   vesk_add_layer(Foundation DEPS ... )
#   vesk_add_layer(ControllerCore QT AREAS Nearby Engine DEPS ... )   # QT: run moc on the folder
function(vesk_add_layer name)
  cmake_parse_arguments(ARG "QT" "" "AREAS;DEPS" ${ARGN})
  set(sources)
  set(headers)
  foreach(dir IN ITEMS "." ${ARG_AREAS})
    file(GLOB dirSources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    file(GLOB dirHeaders CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.hpp")
    list(APPEND sources ${dirSources})
    list(APPEND headers ${dirHeaders})
  endforeach()
  set(target vesk_${name})
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(ARG_QT)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${target} INTERFACE ${headers})
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  add_library(vesk::${name} ALIAS ${target})
  set_property(GLOBAL APPEND PROPERTY VESK_ALL_LAYERS vesk::${name})
endfunction()

# The unit tests of one folder: every *Tests.cpp in it and in its AREAS
# sub-folders becomes part of one GoogleTest executable, each test suite its own CTest test. Files named
# *AvahiTests.cpp need a real Avahi daemon: they form a second executable that
# runs as one CTest test under tests/support/with-avahi.sh, which gives every
# run a private daemon, bus and network namespace (so no resource lock).
#
# LABELS go on every test of the folder. THREAD_SUITES names the suites that run
# code starting threads of its own: they are labelled "threads", which `make tsan`
# runs under ThreadSanitizer. The Avahi executable always is, as the live browser
# polls the daemon on a thread of its own.
#
#   vesk_add_test_folder(Foundation LIBS vesk::Foundation)
#   vesk_add_test_folder(ControllerCore QT LIBS ...)   # QT: run moc on the tests
#   vesk_add_test_folder(RemoteSurfaceKit QT WIDGETS LIBS ...)   # WIDGETS: a QApplication, offscreen
#   vesk_add_test_folder(ControllerCore ... THREAD_SUITES RelayTransport ...)
function(vesk_add_test_folder name)
  cmake_parse_arguments(ARG "QT;WIDGETS" "" "AREAS;LIBS;LABELS;THREAD_SUITES" ${ARGN})
  set(sources)
  set(avahi_sources)
  foreach(dir IN ITEMS "." ${ARG_AREAS})
    file(GLOB dirSources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*Tests.cpp")
    file(GLOB dirAvahiSources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*AvahiTests.cpp")
    list(APPEND sources ${dirSources})
    list(APPEND avahi_sources ${dirAvahiSources})
  endforeach()
  if(avahi_sources)
    list(REMOVE_ITEM sources ${avahi_sources})
  endif()

  if(sources)
    set(target ${name}Tests)
    _vesk_add_test_executable(${target} QT ${ARG_QT} WIDGETS ${ARG_WIDGETS} SOURCES ${sources} LIBS ${ARG_LIBS})
    # One CTest test per suite, listed when CTest starts (cmake/VeskSuiteTests.cmake).
    set(labels ${name} ${ARG_LABELS})
    set(suiteScript "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    file(GENERATE OUTPUT "${suiteScript}" CONTENT
         "set(VESK_TEST_EXECUTABLE \"$<TARGET_FILE:${target}>\")\nset(VESK_TEST_PREFIX \"${target}\")\nset(VESK_TEST_LABELS \"${labels}\")\nset(VESK_TEST_THREAD_SUITES \"${ARG_THREAD_SUITES}\")\ninclude(\"${CMAKE_SOURCE_DIR}/cmake/VeskSuiteTests.cmake\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suiteScript}")
  endif()

  if(avahi_sources)
    set(target ${name}AvahiTests)
    _vesk_add_test_executable(${target} QT ${ARG_QT} WIDGETS ${ARG_WIDGETS} SOURCES ${avahi_sources} LIBS ${ARG_LIBS})
    add_test(NAME ${target} COMMAND "${CMAKE_SOURCE_DIR}/tests/support/with-avahi.sh" $<TARGET_FILE:${target}>)
    set_tests_properties(${target} PROPERTIES LABELS "${name};avahi;threads;${ARG_LABELS}" TIMEOUT 300)
  endif()
endfunction()

function(_vesk_add_test_executable target)
  cmake_parse_arguments(ARG "" "QT;WIDGETS" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  vesk_test_sanitizer_options(${target})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  vesk_quiet_gcc12_copy_warnings(${target})
  if(ARG_QT AND ARG_WIDGETS)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE vesk_qt_widgets_test_main)
  elseif(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE vesk_qt_test_main)
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
endfunction()

# GCC 12 with optimisation on follows libstdc++'s inlined string and vector copies into sizes no object can have
# and reports them (GCC bugs 105329, 105651, 106199, 107852): `"k" + std::to_string(i)` in a loop, or the memcmp
# of a std::set of byte vectors, is enough. Test code is full of such lines and which of them trip depends on what
# a unity batch lets GCC inline, so the four warnings are silenced for test code only (test executables, fuzz
# targets and their seed writer), for GCC 12 only, and only where it optimises; the libraries keep them, and the
# sanitizer runs check the same copies for real.
function(vesk_quiet_gcc12_copy_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict -Wno-array-bounds>)
  endif()
endfunction()
