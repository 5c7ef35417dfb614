// Utilities: string helpers, hash, square root, truncation, random numbers, temperatures, crealloc.
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/util.h"

namespace {

// Checks the helper functions by plain calls with known results, mostly at the edges of their
// input: null and empty strings, length limits, values out of range and wrap-around. The tests
// share no fixture. Strings and buffers returned by the helpers belong to the caller and are
// released with free; the exit flag is global and is reset by the test that uses it.
TEST(Util, StringCopiesAndJoinsAreOwnedAndComplete) {
    char* copy = strdup2("Default");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "Default");
    free(copy);
    EXPECT_EQ(strdup2(nullptr), nullptr);

    char* joined = stradd("Version ", "Bleeding Edge");
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "Version Bleeding Edge");
    free(joined);
    char* empty = stradd("", "");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    free(empty);
}

// The limit applies to characters counted, not to the length of the text. 1024 letters give -1,
// but swapping two of them for one 2-byte character leaves 1023 characters in the same 1024 bytes,
// which is accepted.
TEST(Util, Utf8LengthCountsCharactersWithinTheFirst1024Bytes) {
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA4\xC3\xB6\xC3\xBC", 3}, // three 2-byte characters
        {"\xE2\x82\xAC!", 2},
        {std::string(1023, 'a'), 1023},
        {std::string(1024, 'a'), -1},
        {std::string(2000, 'a'), -1},
        {std::string(1024, 'a').replace(0, 2, "\xC3\xA4"), 1023}, // 1024 bytes, 1023 characters
    };
    for (const Case& c : cases) EXPECT_EQ(strlenutf8(c.text.c_str()), c.expected) << c.text.size();
}

TEST(Util, FastHashIsRepeatableAndInUnitRange) {
    EXPECT_NE(FastHash(0), FastHash(1));
    // Wang's hash of 0 is 0xC0A9496A; the result is that value over 2^32.
    EXPECT_FLOAT_EQ(FastHash(0), static_cast<float>(0xC0A9496Au) * 2.3283064e-10f);
    for (uint32_t a : {0u, 1u, 2u, 12345u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        float h = FastHash(a);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 1.0f);
        // A second call must give the same value, so the hash can't depend on earlier calls.
        EXPECT_EQ(h, FastHash(a));
    }
}

TEST(Util, SqrtApproximateIsExactOnEvenPowersOfTwoAndClose) {
    EXPECT_EQ(sqrtApproximate(4.0f), 2.0f);
    EXPECT_EQ(sqrtApproximate(16.0f), 4.0f);
    EXPECT_EQ(sqrtApproximate(1.0f), 1.0f);
    EXPECT_EQ(sqrtApproximate(0.25f), 0.5f);
    // The worst kind of case: 1.5 against 1.41421 is an error of about 0.0607, just inside the
    // 0.062 allowed below.
    EXPECT_EQ(sqrtApproximate(2.0f), 1.5f);
    for (float f = 0.001f; f < 1.0e6f; f *= 1.37f) {
        float exact = std::sqrt(f);
        EXPECT_LT(std::fabs(sqrtApproximate(f) - exact) / exact, 0.062f) << f;
    }
}

// Values beyond int32_t are clamped to its limits and NaN gives 0. A bare C++ cast of these is
// undefined, so the function has to handle them itself.
TEST(Util, GraphicsToArrayTruncatesTowardZero) {
    struct Case {
        float in;
        int32_t out;
    } cases[] = {{0.0f, 0}, {5050.99f, 5050}, {-0.5f, 0}, {-1.5f, -1}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN},
                 {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(GraphicsToArray(c.in), c.out) << c.in;
}

TEST(Util, FastRandYieldsOpenUnitIntervalAndFollowsTheSeed) {
    dsfmt_t a, b;
    dsfmt_init_gen_rand(&a, 42);
    dsfmt_init_gen_rand(&b, 42);
    double sum = 0;
    for (int i = 0; i < 1000; i++) {
        double r = FastRand(&a);
        EXPECT_GT(r, 0.0);
        EXPECT_LT(r, 1.0);
        EXPECT_EQ(r, FastRand(&b));
        sum += r;
    }
    // The mean of 1000 uniform values has a standard deviation of about 0.009, so 0.05 is a wide
    // margin, and the fixed seed makes the result repeatable.
    EXPECT_NEAR(sum / 1000, 0.5, 0.05);
    dsfmt_t seeded;
    FastRandInit(&seeded);
    double r = FastRand(&seeded);
    EXPECT_GT(r, 0.0);
    EXPECT_LT(r, 1.0);
}

TEST(Util, TemperatureConversions) {
    EXPECT_EQ(ConvertTempShortToFloat(800), 200.0f);
    EXPECT_EQ(ConvertTempShortToFloat(0), 0.0f);
    EXPECT_EQ(ConvertTempFloatToShort(500.0f), 2000);
    EXPECT_EQ(ConvertTempFloatToShort(0.3f), 1);
    EXPECT_EQ(ConvertTempFloatToShort(200.0f), 800);
    EXPECT_EQ(ConvertTempFloatToShort(16384.0f), 0);   // 65536 wraps to 0
    EXPECT_EQ(ConvertTempFloatToShort(16384.5f), 2);   // 65538 wraps to 2
    EXPECT_EQ(ConvertTempFloatToShort(-0.25f), 65535); // -1 wraps
}

TEST(Util, CreallocZeroesTheGrownTailAndOnlyShrinks) {
    auto* p = static_cast<unsigned char*>(malloc(100));
    memset(p, 0xAB, 100);
    // The new size comes before the old one. Swapping them would turn this growth into a shrink.
    p = static_cast<unsigned char*>(crealloc(p, 200, 100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; i++) ASSERT_EQ(p[i], 0xAB) << i;
    for (int i = 100; i < 200; i++) ASSERT_EQ(p[i], 0) << i;
    memset(p, 0xCD, 200);
    p = static_cast<unsigned char*>(crealloc(p, 100, 200));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; i++) ASSERT_EQ(p[i], 0xCD) << i;
    free(p);
}

TEST(Util, ExitQuorvaneRequestsExitAndTellsTheWindowToStayOpen) {
    ExitQuorvaneShip = 0;
    EXPECT_EQ(ExitQuorvane(), 0);
    EXPECT_EQ(ExitQuorvaneShip.load(), 1);
    ExitQuorvaneShip = 0;
}

} // namespace
