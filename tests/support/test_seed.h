// SPDX-License-Identifier: MIT
// Seeds of the random tests, so that a failure replays exactly.
#ifndef VP_TESTS_SUPPORT_TEST_SEED_H
#define VP_TESTS_SUPPORT_TEST_SEED_H

#include <cstdint>

namespace vptest {

// The seed of the running test: its suite and name hashed, mixed with VP_TEST_SEED when
// that is set (otherwise with a fixed default). Each test draws its own sequence, the
// same on every run; a failure message that names the test names its seed.
uint32_t TestSeed();

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_TEST_SEED_H
