// Utilities; see util.h.
#include "core/util.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

// Stand-alone helpers that do not call one another; the one piece of shared state is this exit
// flag, which starts at 0, is set by ExitQuorvane and is cleared by nothing here. The string
// copies and joins return malloc blocks that the caller owns.
std::atomic<uint8_t> ExitQuorvaneShip{0};

char* strdup2(const char* text) {
    if (!text) return nullptr;
    size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(length));
    if (copy) memcpy(copy, text, length);
    return copy;
}

char* stradd(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    size_t lengthA = strlen(a), lengthB = strlen(b);
    char* joined = static_cast<char*>(malloc(lengthA + lengthB + 1));
    if (!joined) return nullptr;
    memcpy(joined, a, lengthA);
    memcpy(joined + lengthA, b, lengthB + 1);
    return joined;
}

int strlenutf8(const char* text) {
    if (!text) return 0;
    int count = 0;
    for (int i = 0; i < 1024 && text[i]; i++) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) count++;
    }
    // Only 1024 bytes without a single continuation byte reach the limit; one two-byte character
    // among them leaves 1023, which is returned as a normal count.
    return count == 1024 ? -1 : count;
}

void FastRandInit(dsfmt_t* state) {
    dsfmt_init_gen_rand(state, static_cast<uint32_t>(time(nullptr)));
}

uint16_t ConvertTempFloatToShort(float degrees) {
    double quarters = std::trunc(static_cast<double>(degrees) * 4.0);
    if (!std::isfinite(quarters)) return 0;
    // Wrap like an integer conversion would, without the undefined behaviour of an out-of-range cast.
    double wrapped = std::fmod(quarters, 65536.0);
    // fmod keeps the sign of its input, so -1.3 degrees gives -5 quarters and then 65531, which
    // fits the 16-bit cast.
    if (wrapped < 0) wrapped += 65536.0;
    return static_cast<uint16_t>(wrapped);
}

void* crealloc(void* pointer, size_t newSize, size_t oldSize) {
    void* grown = realloc(pointer, newSize);
    // oldSize must be the block's real size, since realloc leaves the added bytes indeterminate
    // and only those are cleared.
    if (grown && newSize > oldSize) memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
    return grown;
}

int ExitQuorvane() {
    ExitQuorvaneShip.store(1, std::memory_order_relaxed);
    return 0;
}

std::string LocalTimeText(time_t when, const char* format) {
    struct tm local {};
    localtime_r(&when, &local);
    char text[64];
    return strftime(text, sizeof text, format, &local) ? text : "";
}
