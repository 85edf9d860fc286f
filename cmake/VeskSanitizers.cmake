if(VESK_SANITIZE AND VESK_TSAN)
  message(FATAL_ERROR "VESK_SANITIZE and VESK_TSAN cannot be combined")
endif()

if(VESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VESK_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Every test executable calls this: under ThreadSanitizer it gets the runtime options the tests run with.
function(vesk_test_sanitizer_options target)
  if(VESK_TSAN)
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/sanitizer/ThreadSanitizerOptions.cpp")
  endif()
endfunction()

if(VESK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need Clang (configure with CMAKE_CXX_COMPILER=clang++-16)")
  endif()
  # Everything is instrumented for coverage; only the targets link the fuzzer's main. Undefined behaviour stops
  # the run at its first report, so that it fails the target like a crash does.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
