// Shared pieces of the GL tests; see glharness.h.
#include "glharness.h"

#include <cstdio>
#include <filesystem>
#include <ostream>

#include <GL/glew.h>
#include <png.h>

#include "core/log.h"
#include "core/options.h"
#include "render/shaders.h"
#include "xwindow.h"

std::ostream& operator<<(std::ostream& out, const Rgba& pixel) {
    // The casts matter because a stream prints a uint8_t as a character, not as a number.
    return out << "(" << int(pixel.R) << ", " << int(pixel.G) << ", " << int(pixel.B) << ", " << int(pixel.A)
               << ")";
}

// Expects tightly packed rows, top row first, four bytes per pixel, so rgba must hold at least
// width * height * 4 bytes. Returns false when the file cannot be opened or libpng reports an
// error.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error in the calls below by jumping back here with a nonzero value, so
    // this branch releases both the structures and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, rgba.data() + static_cast<size_t>(y) * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}

// The base fixture goes first because the relative paths below depend on it. copy_file has no
// overwrite option here and throws if a shader is already there.
void GLTest::SetUp() {
    TempDirTest::SetUp();
    KeepGLDriverLoaded();
    std::filesystem::create_directories("config/shaders");
    for (const char* name : {"MainVertShader.txt", "MainFragShader.txt", "2DVertShader.txt",
                             "2DFragShader.txt", "SkyVertShader.txt", "SkyFragShader.txt"})
        std::filesystem::copy_file(std::filesystem::path(QUORVANE_SOURCE_DIR) / "config/shaders" / name,
                                   std::filesystem::path("config/shaders") / name);
    const Rgba stars[6] = {{10, 10, 40, 255},  {20, 20, 60, 255},  {30, 30, 80, 255},
                           {40, 40, 100, 255}, {50, 50, 120, 255}, {60, 60, 140, 255}};
    for (int i = 0; i < 6; i++)
        WriteStarImage(i + 1, stars[i]);
    InitErrorSystem();
    SetDefaultOptions(&QuorvaneOptions);
    // Set after the defaults so that the tests' fixed size is the one that stays.
    QuorvaneOptions.ScreenWidth = QuorvaneOptions.WindowWidth = 640;
    QuorvaneOptions.ScreenHeight = QuorvaneOptions.WindowHeight = 480;
}

// A failed ASSERT leaves only this function; the caller carries on with the test marked as failed.
void GLTest::WriteStarImage(int n, Rgba colour, int side) {
    std::filesystem::create_directories("config/graphics/stars");
    std::vector<uint8_t> pixels;
    for (int i = 0; i < side * side; i++)
        pixels.insert(pixels.end(), {colour.R, colour.G, colour.B, colour.A});
    ASSERT_TRUE(WritePng("config/graphics/stars/stars" + std::to_string(n) + ".png", side, side, pixels));
}

// Keeps the pixels in frame_ in OpenGL's order, bottom row first, which Pixel relies on. The
// flipped copy serves only the saved picture.
void GLTest::ReadFrame(const std::string& tag) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    frameWidth_ = viewport[2];
    frameHeight_ = viewport[3];
    frame_.assign(static_cast<size_t>(frameWidth_) * frameHeight_ * 4, 0);
    // Rows must follow each other without padding. With an alignment of 8, a row of 5 pixels would
    // take 24 bytes instead of 20 and overrun frame_.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frameWidth_, frameHeight_, GL_RGBA, GL_UNSIGNED_BYTE, frame_.data());

    std::vector<uint8_t> topDown(frame_.size());
    size_t row = static_cast<size_t>(frameWidth_) * 4;
    for (int y = 0; y < frameHeight_; y++)
        std::copy_n(frame_.data() + (frameHeight_ - 1 - y) * row, row, topDown.data() + y * row);
    // Saved opaque: the window's alpha is not what a person sees.
    for (size_t i = 3; i < topDown.size(); i += 4)
        topDown[i] = 255;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(QUORVANE_BINARY_DIR) / "tests/gl/frames";
    std::filesystem::create_directories(dir);
    // Two reads in one test need different tags, or the second picture replaces the first.
    std::string name =
        std::string(test->test_suite_name()) + "." + test->name() + (tag.empty() ? "" : "-" + tag);
    EXPECT_TRUE(WritePng((dir / (name + ".png")).string(), frameWidth_, frameHeight_, topDown));
}

// Takes y from the top, and needs an earlier ReadFrame and a point inside the frame. At 640 x 480,
// (0, 0) is in stored row 479, at byte 1226240.
Rgba GLTest::Pixel(int x, int y) const {
    size_t at = (static_cast<size_t>(frameHeight_ - 1 - y) * frameWidth_ + x) * 4;
    return Rgba{frame_[at], frame_[at + 1], frame_[at + 2], frame_[at + 3]};
}

void GLTest::UploadInstances(const std::vector<float>& locations, const std::vector<uint8_t>& colours) {
    glBindBuffer(GL_TEXTURE_BUFFER, SceneTbo);
    // Overwrites from the start without resizing, so the buffer must already be large enough.
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(locations.size() * sizeof(float)),
                    locations.data());
    glBindBuffer(GL_TEXTURE_BUFFER, SceneColors);
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(colours.size()), colours.data());
    // Each instance has four floats, so 12 floats give a count of 3.
    UploadFaceRecords(nullptr, locations.data(), static_cast<int64_t>(locations.size() / 4));
}

std::string GLTest::Log() const {
    return ReadFile("errors.txt");
}
