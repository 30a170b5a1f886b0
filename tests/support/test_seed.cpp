// SPDX-License-Identifier: MIT
#include "test_seed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vptest {

uint32_t TestSeed() {
    const char* env = std::getenv("VP_TEST_SEED");
    // Base 0 takes decimal, 0x hexadecimal or, after a leading 0, octal. Text that does not start
    // with a number gives 0, not the default.
    uint32_t seed = (env != nullptr && *env != '\0') ? static_cast<uint32_t>(std::strtoul(env, nullptr, 0)) : 20261222u;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no name to hash, so the seed goes back unmixed.
    if (test == nullptr) return seed;
    // FNV-1a over "Suite.Name".
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    return seed ^ hash;
}

}  // namespace vptest
