#pragma once

#include "support/TestingNamespace.hpp"

// The test support's own names live in vesk::testing. Inside namespace vesk that name hides GoogleTest's
// ::testing, and a unity batch can put a support header ahead of any test file; making GoogleTest's names
// reachable through vesk::testing keeps `testing::Test` meaning GoogleTest's everywhere. Declaring the namespace
// here needs no GoogleTest header, so samples shared with benchmarks and fuzz seeds can include this too.
namespace testing {}

namespace vesk::testing {
using namespace ::testing;
}  // namespace vesk::testing
