// Shader source text ("@" comments removed, reading stops at a 0xFF byte, any length) and the
// size of the instance buffers for a voxel budget and a driver limit.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/log.h"
#include "render/shaders.h"
#include "testutil.h"

namespace {

class ShaderTextTest : public TempDirTest {
  protected:
    // The text LoadTextFromFile gives for a file, checked against its reported length.
    std::string Load(const std::string& path) {
        size_t length = 12345;
        char* text = LoadTextFromFile(path.c_str(), &length);
        EXPECT_NE(text, nullptr);
        if (!text) return "<null>";
        std::string result(text);
        EXPECT_EQ(result.size(), length);
        free(text);
        return result;
    }
};

TEST_F(ShaderTextTest, CommentsAreRemovedWithTheirLineBreaks) {
    struct Case {
        const char* file;
        std::string expected;
    } cases[] = {
        {"comments.txt",
         "#version 150 core\nin vec4 Colour; out vec4 FragColor;\nvoid main() { FragColor = Colour; } "},
        {"onlycomments.txt", ""},
        {"stop.txt", "void main() {}\n"},
        {"crlf.txt", "x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Load(Fixture(std::string("shaders/") + c.file).string()), c.expected);
    }
}

TEST_F(ShaderTextTest, LongFilesAreReadWhole) {
    // Around the doubling points of the 1024-byte buffer, with a comment on every line.
    for (size_t lines : {1u, 100u, 102u, 103u, 500u}) {
        std::string file, expected;
        for (size_t i = 0; i < lines; i++) {
            std::string line = "float Value" + std::to_string(i) + ";";
            file += line + " @ comment " + std::to_string(i) + "\n" + "\n";
            expected += line + " \n";
        }
        WriteFile("long.txt", file);
        EXPECT_EQ(Load("long.txt"), expected) << lines << " lines";
    }
}

TEST_F(ShaderTextTest, MissingFileIsReported) {
    InitErrorSystem();
    size_t length = 7;
    EXPECT_EQ(LoadTextFromFile("config/shaders/none.txt", &length), nullptr);
    EXPECT_NE(ReadFile("errors.txt").find("*ERR: Cannot open shader file \n"), std::string::npos);
}

TEST(SceneBuffersTest, LocationBytesFollowTheBudgetAndTheDriver) {
    struct Case {
        uint32_t maxVoxels, maxTextureSize;
        uint32_t bytes, voxelsAfter;
    } cases[] = {
        {1000000, 134217728, 33000000, 1000000}, {2000000, 134217728, 33000000, 2000000},
        {2000001, 134217728, 38400020, 2000001}, // 19.2 bytes a voxel in single precision
        {2500000, 134217728, 48000000, 2500000}, {1, 134217728, 33000000, 1},
        {1000000, 12000000, 12000000, 750000},   {1000000, 33000000, 33000000, 1000000},
        {1000000, 32999999, 32999999, 2062499},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxVoxels) + " voxels, limit " + std::to_string(c.maxTextureSize));
        uint32_t voxels = c.maxVoxels;
        EXPECT_EQ(SceneLocationBytes(&voxels, c.maxTextureSize), c.bytes);
        EXPECT_EQ(voxels, c.voxelsAfter);
    }
}

} // namespace
