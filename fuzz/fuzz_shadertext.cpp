// Fuzz target for the shader text loader. The input is written to a file and read; the text must
// be the file's bytes up to its end or its first byte 0xFF, without every comment from an "@" to
// the line break that ends it (the break included), zero-terminated, with the length it reports.
// Runs in the private directory of fuzz_common.h. Depends on render/shaders.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "render/shaders.h"

namespace {

std::string WithoutComments(const uint8_t* data, size_t size) {
    std::string text;
    bool comment = false;
    for (size_t i = 0; i < size && data[i] != 0xFF; i++) {
        if (data[i] == '@')
            comment = true;
        else if (!comment)
            text.push_back(static_cast<char>(data[i]));
        else if (data[i] == '\n')
            comment = false;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzDirectory(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("shader.txt", data, size);
    size_t length = ~size_t{0};
    char* text = LoadTextFromFile("shader.txt", &length);
    FUZZ_CHECK(text != nullptr);
    const std::string expected = WithoutComments(data, size);
    FUZZ_CHECK(length == expected.size());
    FUZZ_CHECK(memcmp(text, expected.data(), length) == 0 && text[length] == '\0');
    free(text);
    return 0;
}
