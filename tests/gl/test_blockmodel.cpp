// One block drawn on its own in a rectangle of the window, as the hotbar and the selection
// screens' preview draw it: its voxels show inside the rectangle in their colours and nothing
// outside it changes; a turn changes the picture; the 2D layer's state and the scene's instance
// buffers are as they were afterwards. A filled rectangle is one colour exactly where it was asked.
#include <optional>

#include <GL/glew.h>

#include "catalogue_fixture.h"
#include "core/options.h"
#include "glharness.h"
#include "render/blockmodel.h"
#include "render/glutil.h"
#include "render/shaders.h"
#include "render/window.h"

namespace {

using namespace tiny;

class BlockModelTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        QuorvaneOptions.Starlight = 0;
        ASSERT_EQ(InitGraphics(), 1) << Log();
        // After the set-up, which starts the options (and so the catalogue counts) afresh.
        catalogue_.emplace();
    }
    // The 2D layer's state, as the GUI draws with it.
    void Begin2D() {
        glViewport(0, 0, 640, 480);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glBindVertexArray(Vao2D);
        glUseProgram(Shader2D);
        glActiveTexture(GL_TEXTURE0);
    }
    std::optional<Catalogue> catalogue_;
};

TEST_F(BlockModelTest, TheBlockShowsInsideItsRectangleOnly) {
    Begin2D();
    BlockModel model;
    ASSERT_TRUE(BuildBlockModel(Heavy, Full, 0, 0, &model));
    // The rectangle: x 200 .. 360 from the left, y 100 .. 260 from the bottom.
    DrawBlockModel(model, 200, 100, 160, 160, 30, 20);
    ReadFrame("full");
    EXPECT_EQ(GLError("After the model"), 1);
    // Its middle shows the block's grey (60 less up to a tenth of noise), lit fully.
    const Rgba middle = Pixel(280, 480 - 180);
    EXPECT_GE(middle.R, 50);
    EXPECT_LE(middle.R, 60);
    EXPECT_EQ(middle.R, middle.G);
    // Nothing outside the rectangle, though a whole block seen this close would reach past it.
    int outside = 0, inside = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2) {
            const bool lit = Pixel(x, y).R > 10;
            const bool in = x >= 200 && x < 360 && 480 - 1 - y >= 100 && 480 - 1 - y < 260;
            (in ? inside : outside) += lit;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 2000);

    // The 2D state and the scene's buffers are back.
    GLint value = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(static_cast<GLuint>(value), Shader2D);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(static_cast<GLuint>(value), Vao2D);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &value);
    EXPECT_EQ(static_cast<GLuint>(value), TextureDirect);
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &value);
    EXPECT_EQ(static_cast<GLuint>(value), TextureColors);
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(BlockModelTest, ATurnChangesThePicture) {
    const BlockModel& model = CachedBlockModel(Foam, Half, 0, 0);
    ASSERT_GT(model.Count(), 0);
    std::vector<Rgba> pictures[2];
    for (int turn = 0; turn < 2; turn++) {
        Begin2D();
        DrawBlockModel(model, 0, 0, 200, 200, turn * 90.0f, 20);
        ReadFrame(turn ? "turned" : "ahead");
        for (int y = 280; y < 480; y += 4)
            for (int x = 0; x < 200; x += 4)
                pictures[turn].push_back(Pixel(x, y));
    }
    int differ = 0;
    for (size_t i = 0; i < pictures[0].size(); i++)
        differ += !(pictures[0][i] == pictures[1][i]);
    EXPECT_GT(differ, 200);
    // The same block asked for again is the same model.
    EXPECT_EQ(&CachedBlockModel(Foam, Half, 0, 0), &model);
}

TEST_F(BlockModelTest, AFilledRectangleIsOneColourWhereItWasAsked) {
    Begin2D();
    FillWindowRectangle(10, 20, 30, 40, 200, 100, 50);
    ReadFrame();
    EXPECT_EQ(Pixel(10, 479 - 20), (Rgba{200, 100, 50, 255}));
    EXPECT_EQ(Pixel(39, 479 - 59), (Rgba{200, 100, 50, 255}));
    EXPECT_EQ(Pixel(40, 479 - 30).R, 0);
    EXPECT_EQ(Pixel(20, 479 - 60).R, 0);
    EXPECT_EQ(Pixel(9, 479 - 30).R, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

} // namespace
