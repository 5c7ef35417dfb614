// Fuzz target for the PNG and TGA loaders. The input is written to one file and read by both.
// Each loader is given a buffer of exactly the size the file's header asks for (4 bytes per
// pixel for PNG, the pixel size for TGA), allocated to that size so that any write past it is
// caught, and then one of a byte less, which it must refuse without touching. Headers that ask
// for more than a few megabytes get a small buffer, which must be refused too. A TGA that loads
// must hold its pixels with red and blue swapped.
// Runs in the private directory of fuzz_common.h. Depends on render/images.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "render/images.h"

namespace {

constexpr const char* ImagePath = "image";
constexpr uint64_t LargestBuffer = 4 << 20;

uint32_t BigEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Loads into a buffer of exactly capacity bytes, first filled with a pattern, and returns the
// loader's result. When asked, pixels receives the buffer and untouched whether the pattern
// survived.
template <typename Loader>
int LoadInto(Loader loader, size_t capacity, std::vector<uint8_t>* pixels = nullptr,
             bool* untouched = nullptr) {
    uint8_t* buffer = static_cast<uint8_t*>(malloc(capacity ? capacity : 1));
    FUZZ_CHECK(buffer);
    memset(buffer, 0x5A, capacity);
    int result = loader(buffer, capacity, ImagePath);
    // Every byte equals the one after it and the first is the pattern.
    if (untouched)
        *untouched = capacity == 0 || (buffer[0] == 0x5A && memcmp(buffer, buffer + 1, capacity - 1) == 0);
    if (pixels) pixels->assign(buffer, buffer + capacity);
    free(buffer);
    return result;
}

// A loader must refuse a buffer one byte short of what the image needs, and write nothing.
template <typename Loader> void CheckTooSmall(Loader loader, uint64_t needed) {
    if (needed == 0) return;
    const size_t capacity = needed <= LargestBuffer ? static_cast<size_t>(needed - 1) : 4096;
    bool untouched = false;
    FUZZ_CHECK(LoadInto(loader, capacity, nullptr, &untouched) == 0);
    FUZZ_CHECK(untouched);
}

void FuzzPng(const uint8_t* data, size_t size) {
    // The header chunk comes first: its width and height tell the buffer libpng must fill.
    uint64_t needed = 0;
    if (size >= 24 && memcmp(data + 12, "IHDR", 4) == 0)
        needed = static_cast<uint64_t>(BigEndian32(data + 16)) * BigEndian32(data + 20) * 4;
    if (needed > 0 && needed <= LargestBuffer) LoadInto(LoadPNG, static_cast<size_t>(needed));
    CheckTooSmall(LoadPNG, needed);
    if (needed == 0) LoadInto(LoadPNG, 64);
}

void FuzzTga(const uint8_t* data, size_t size) {
    if (size < 18) {
        FUZZ_CHECK(LoadInto(LoadTGA, 64) == 0);
        return;
    }
    const uint32_t width = data[12] | data[13] << 8, height = data[14] | data[15] << 8, bits = data[16];
    if (bits != 24 && bits != 32) {
        bool untouched = false;
        FUZZ_CHECK(LoadInto(LoadTGA, 64, nullptr, &untouched) == 0 && untouched);
        return;
    }
    const uint32_t pixelBytes = bits / 8;
    const uint64_t needed = static_cast<uint64_t>(width) * height * pixelBytes;
    if (needed <= LargestBuffer) {
        std::vector<uint8_t> pixels;
        int result = LoadInto(LoadTGA, static_cast<size_t>(needed), &pixels);
        FUZZ_CHECK(result == (size >= 18 + needed));
        if (result) {
            const uint8_t* in = data + 18;
            for (size_t i = 0; i < needed; i += pixelBytes) {
                FUZZ_CHECK(pixels[i] == in[i + 2] && pixels[i + 1] == in[i + 1] && pixels[i + 2] == in[i]);
                if (pixelBytes == 4) FUZZ_CHECK(pixels[i + 3] == in[i + 3]);
            }
        }
    }
    CheckTooSmall(LoadTGA, needed);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzDirectory(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile(ImagePath, data, size);
    FuzzPng(data, size);
    FuzzTga(data, size);
    return 0;
}
