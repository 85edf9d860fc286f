#pragma once

// The bytes the process holds allocated right now, for tests that check that
// memory stays bounded. Under a sanitizer its allocator's own count (exact,
// and blind to the quarantine of freed blocks); otherwise glibc's.

#include "support/TestingNamespace.hpp"

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VESK_TEST_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_TEST_SANITIZER_HEAP 1
#endif

#ifdef VESK_TEST_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace vesk::testing {

inline std::size_t liveHeapBytes() {
#ifdef VESK_TEST_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace vesk::testing
