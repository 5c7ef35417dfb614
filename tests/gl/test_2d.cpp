// The 2D layer's program: a textured quad placed by Projection2DModel shows its image the right
// way up (first row at the top), and the star backdrop the build generates loads and looks like a
// dark sky with stars.
#include <filesystem>
#include <vector>

#include <GL/glew.h>

#include "core/options.h"
#include "glharness.h"
#include "render/glutil.h"
#include "render/images.h"
#include "render/matrices.h"
#include "render/shaders.h"
#include "render/window.h"

namespace {

using TwoDTest = GLTest;

// Draws a width x height quad centred at (x, y) (pixels from the window centre) with a texture,
// the way the GUI draws its elements.
void DrawQuad(GLuint texture, float x, float y, float width, float height) {
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glBindVertexArray(Vao2D);
    glUseProgram(Shader2D);
    float model[16], rotation[16], translation[16], matrix[16];
    ConstructTranslationMatrix(translation, x, y, 0.9f);
    ConstructZRotMatrix(rotation, 0);
    OpenGLHasNoMatrixMultipliction(translation, rotation, model);
    OpenGLHasNoMatrixMultipliction(Projection2D, model, matrix);
    glUniformMatrix4fv(glGetUniformLocation(Shader2D, "Projection2DModel"), 1, GL_FALSE, matrix);
    const float w = width / 2, h = height / 2;
    const float vertices[16] = {-w, h, 0, 0, w, h, 1, 0, -w, -h, 0, 1, w, -h, 1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, Vbo2D);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

TEST_F(TwoDTest, QuadShowsItsImageTheRightWayUp) {
    ASSERT_EQ(InitGraphics(), 1) << Log();
    // Rows as an image file stores them: red, green on top; blue, white below.
    const uint8_t image[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawQuad(texture, 100, 50, 200, 100); // right of and above the centre
    ReadFrame();
    EXPECT_EQ(GLError("After the quad"), 1);
    // The quad spans x 320 .. 520 and y (down) 140 .. 240 in window pixels.
    EXPECT_EQ(Pixel(370, 165), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(470, 165), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(370, 215), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(470, 215), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(310, 165), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(Pixel(370, 250), (Rgba{0, 0, 0, 0}));
}

TEST_F(TwoDTest, GeneratedStarImagesAreADarkSkyWithStars) {
    std::filesystem::path shipped = std::filesystem::path(QUORVANE_SOURCE_DIR) / "config/graphics/stars";
    ASSERT_TRUE(std::filesystem::exists(shipped / "stars1.png")) << "the build writes the star images";
    std::filesystem::remove_all("config/graphics/stars");
    std::filesystem::copy(shipped, "config/graphics/stars");
    QuorvaneOptions.ScreenWidth = QuorvaneOptions.WindowWidth = 1536;
    QuorvaneOptions.ScreenHeight = QuorvaneOptions.WindowHeight = 1024;
    ASSERT_EQ(InitGraphics(), 1) << Log();
    EXPECT_EQ(Log().find("*ERR"), std::string::npos) << Log();

    std::vector<uint8_t> pixels(1024 * 1024 * 4);
    for (int i = 1; i <= 6; i++) {
        SCOPED_TRACE(i);
        std::string path = "config/graphics/stars/stars" + std::to_string(i) + ".png";
        ASSERT_EQ(LoadPNG(pixels.data(), pixels.size(), path.c_str()), 1);
        double sum = 0;
        int bright = 0;
        for (size_t p = 0; p < pixels.size(); p += 4) {
            int light = (pixels[p] + pixels[p + 1] + pixels[p + 2]) / 3;
            sum += light;
            if (light > 160) bright++;
        }
        double mean = sum / (1024 * 1024);
        EXPECT_LT(mean, 40) << "mostly dark";
        EXPECT_GT(mean, 2);
        EXPECT_GT(bright, 500) << "many stars";
        EXPECT_LT(bright, 1024 * 1024 / 50);
    }

    // Three faces side by side, for a person to look at: -x, +z, +x run on around the sky.
    glClear(GL_COLOR_BUFFER_BIT);
    DrawQuad(Skybox[1], -512, 0, 512, 512);
    DrawQuad(Skybox[4], 0, 0, 512, 512);
    DrawQuad(Skybox[0], 512, 0, 512, 512);
    ReadFrame();
    EXPECT_EQ(GLError("After the stars"), 1);
}

} // namespace
