// Small helpers used throughout the game: owned string copies and joins, a UTF-8 character count,
// a local time as text,
// a branch-free integer hash and square-root approximation for the hot voxel and light loops,
// the seeded random generator (dSFMT, exponent 521), temperature conversions, a zeroing
// reallocation and the exit request. Depends on core/log and Debian's dSFMT.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include <dSFMT.h>

// Set to 1 to end every task loop; polled by all threads.
extern std::atomic<uint8_t> ExitQuorvaneShip;

// The local time when, written by strftime's format (at most 63 characters; "" when it does not fit).
std::string LocalTimeText(time_t when, const char* format);
// A newly allocated copy of text (free() it), or null when allocation fails or text is null.
char* strdup2(const char* text);
// A newly allocated a followed by b (free() it), or null when allocation fails.
char* stradd(const char* a, const char* b);
// Characters (bytes that are not UTF-8 continuation bytes) among the first 1024 bytes; -1 when
// that count reaches 1024.
int strlenutf8(const char* text);

// Thomas Wang's 32-bit integer hash scaled to [0, 1): a repeatable pseudo-random value per position.
inline float FastHash(uint32_t a) {
    a = (a ^ 61u) ^ (a >> 16);
    a = a * 9u;
    a = a ^ (a >> 4);
    a = a * 0x27d4eb2du;
    a = a ^ (a >> 15);
    return static_cast<float>(a) * 2.3283064e-10f;
}

// Square root by halving the exponent bits: exact for even powers of two, within about 6.1%
// otherwise. Branch-free and without the library square root.
inline float sqrtApproximate(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    int32_t i = static_cast<int32_t>(bits - 0x800000u);
    uint32_t result = static_cast<uint32_t>(i >> 1) + 0x20000000u;
    float out;
    std::memcpy(&out, &result, sizeof out);
    return out;
}

// The value truncated toward zero; values outside the 32-bit range saturate and NaN gives 0.
inline int32_t GraphicsToArray(float f) {
    if (f >= 2147483520.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    if (f != f) return 0;
    return static_cast<int32_t>(f);
}

// Seeds the generator with the current time in seconds.
void FastRandInit(dsfmt_t* state);
// A double in the open interval (0, 1); eight values are generated per refill.
inline double FastRand(dsfmt_t* state) { return dsfmt_genrand_open_open(state); }

inline float ConvertTempShortToFloat(uint16_t quarterDegrees) { return static_cast<float>(quarterDegrees) * 0.25f; }
// Degrees to quarter degrees, truncated; values outside 0..16383.75 wrap to 16 bits.
uint16_t ConvertTempFloatToShort(float degrees);

// realloc that zeroes the bytes from oldSize to newSize when the block grows. On failure the
// old block is left untouched and null is returned.
void* crealloc(void* pointer, size_t newSize, size_t oldSize);

// Asks every task loop to stop; returns 0 so that the window system does not close the window itself.
int ExitQuorvane();
