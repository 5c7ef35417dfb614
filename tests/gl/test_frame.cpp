// Frames drawn from hand-made instance arrays: voxels of known colours and places show at the
// pixels the camera puts them, in front of each other by depth, blended by their alpha, turned
// with the view; faces seen from inside are culled; DrawCount decides how many instances are drawn
// and the 2D layer follows every frame. Each frame is saved under the build tree.
#include <cmath>
#include <vector>

#include <GL/glew.h>

#include "core/options.h"
#include "glharness.h"
#include "player/player.h"
#include "render/frame.h"
#include "render/glutil.h"
#include "render/matrices.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/sky.h"
#include "render/window.h"

namespace {

constexpr float CamX = 100, CamY = 100, CamZ = 100;

struct Voxel {
    float x, y, z, size; // position relative to the camera
    Rgba colour;
};

class FrameTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        BeforeGraphics();
        QuorvaneOptions.FOV = 90;
        // The instances' own colours, without the starlight's lift or the flashlight.
        QuorvaneOptions.Starlight = 0;
        QuorvaneOptions.Flashlight = 0;
        ASSERT_EQ(InitGraphics(), 1) << Log();
        player_ = Player{};
        player_.Being.ShipRelX = CamX;
        player_.Being.ShipRelY = CamY;
        player_.Being.ShipRelZ = CamZ;
        UIMode = UIModePlay;
    }
    // What a fixture puts in place before the graphics start (their files).
    virtual void BeforeGraphics() {}
    void Upload(const std::vector<Voxel>& voxels) {
        std::vector<float> locations;
        std::vector<uint8_t> colours;
        for (const Voxel& v : voxels) {
            locations.insert(locations.end(), {CamX + v.x, CamY + v.y, CamZ + v.z, v.size});
            colours.insert(colours.end(), {v.colour.R, v.colour.G, v.colour.B, v.colour.A});
        }
        UploadInstances(locations, colours);
    }
    // Draws one frame of count components and reads it back; returns the voxel triangles drawn
    // (TrianglesPerVoxel[0] a voxel), without the star sky's.
    int64_t Draw(int64_t count, const std::string& tag = "") {
        SceneRecord scene{};
        scene.DrawCount = count;
        GLuint query = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        Render(ViewOf(player_), &QuorvaneOptions, 0.0, scene);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLint64 triangles = -1;
        glGetQueryObjecti64v(query, GL_QUERY_RESULT, &triangles);
        glDeleteQueries(1, &query);
        ReadFrame(tag);
        EXPECT_EQ(GLError("After the frame"), 1);
        return triangles - SkyTriangles;
    }
    // Where a point relative to the camera lands for a camera looking along -z (90 degrees, 4:3):
    // window pixels with y going down.
    static int ScreenX(float x, float z) { return static_cast<int>(std::lround(320 + 240 * x / -z)); }
    static int ScreenY(float y, float z) { return static_cast<int>(std::lround(240 - 240 * y / -z)); }

    Player player_;
};

const Rgba Black{0, 0, 0, 0}, Red{255, 0, 0, 255}, Green{0, 255, 0, 255}, Blue{0, 0, 255, 255},
    Yellow{255, 255, 0, 255};

// RGB only: what alpha ends up in the window does not show.
void ExpectColour(Rgba actual, Rgba expected, int tolerance = 0) {
    EXPECT_NEAR(actual.R, expected.R, tolerance) << actual;
    EXPECT_NEAR(actual.G, expected.G, tolerance) << actual;
    EXPECT_NEAR(actual.B, expected.B, tolerance) << actual;
}

TEST_F(FrameTest, VoxelsShowAtTheirPixels) {
    Upload({
        {0, 0, -4, 16, Red},                    // one block wide, straight ahead
        {2, 1, -4, 16, Green},                  // up and to the right
        {0, 0, -8, 16, Blue},                   // hidden behind the red one
        {-2, -1, -4, 16, {255, 255, 255, 128}}, // half transparent, down and to the left
        {0, 0, 4, 16, Yellow},                  // behind the camera
        {-1.5f, 1.5f, -4, 1, Yellow},           // one full-resolution voxel: 1/16 block
    });
    Draw(6 * 4);

    ExpectColour(Pixel(320, 240), Red);
    // The red cube's near face is 1 block wide at 3.5 blocks: 240 / 3.5 pixels from the centre.
    ExpectColour(Pixel(320 + 32, 240), Red);
    ExpectColour(Pixel(320 - 32, 240 - 32), Red);
    ExpectColour(Pixel(320 + 37, 240), Black);
    ExpectColour(Pixel(320, 240 + 37), Black);
    ExpectColour(Pixel(ScreenX(2, -3.5f), ScreenY(1, -3.5f)), Green);
    ExpectColour(Pixel(ScreenX(-2, -3.5f), ScreenY(-1, -3.5f)), {128, 128, 128, 255}, 1);
    ExpectColour(Pixel(ScreenX(-1.5f, -4), ScreenY(1.5f, -4)), Yellow);
    ExpectColour(Pixel(ScreenX(-1.5f, -4) + 3, ScreenY(1.5f, -4)), Black);
    for (auto [x, y] : {std::pair{5, 5}, {634, 5}, {5, 474}, {634, 474}, {320, 60}})
        ExpectColour(Pixel(x, y), Black);

    // The view's matrix is kept for the scene parse.
    float expected[16];
    OpenGLHasNoMatrixMultipliction(Projection, Model, expected);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(ProjectionModel[i], expected[i]);
}

TEST_F(FrameTest, CubeAroundTheCameraShowsNoFaces) {
    // Seen from inside, every face of the strip is wound clockwise and culled.
    Upload({{0, 0, 0, 160, Yellow}, {0, 0, -20, 16, Red}});
    Draw(2 * 4);
    ExpectColour(Pixel(5, 5), Black);
    ExpectColour(Pixel(600, 400), Black);
    ExpectColour(Pixel(320, 240), Red);
}

TEST_F(FrameTest, PitchAndYawTurnTheView) {
    Upload({{-4, 0, 0, 16, Red}, {0, 4, 0, 16, Green}, {0, 0, 4, 16, Blue}});
    struct Case {
        float pitch, yaw;
        Rgba centre;
    } cases[] = {{0, 90, Red}, {90, 0, Green}, {0, 180, Blue}, {90, 90, Green}, {0, 0, Black}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
        player_.Being.Pitch = c.pitch;
        player_.Being.Yaw = c.yaw;
        Draw(3 * 4, "pitch" + std::to_string(int(c.pitch)) + "-yaw" + std::to_string(int(c.yaw)));
        ExpectColour(Pixel(320, 240), c.centre);
    }
}

TEST_F(FrameTest, DrawCountSetsTheInstancesAndThe2DLayerFollows) {
    Upload({{-1.5f, 0, -4, 16, Red}, {1.5f, 0, -4, 16, Green}, {0, 1.5f, -4, 16, Blue}});
    static int huds, uis;
    huds = uis = 0;
    DrawHUDHook = [] { huds++; };
    DrawUIHook = [] { uis++; };
    const int left = ScreenX(-1.5f, -3.5f), right = ScreenX(1.5f, -3.5f), top = ScreenY(1.5f, -3.5f);
    struct Case {
        int64_t count;
        Rgba left, right, top;
    } cases[] = {
        {0, Black, Black, Black}, {1, Black, Black, Black}, {2, Black, Black, Black},
        {3, Black, Black, Black}, {4, Red, Black, Black},   {10, Red, Green, Black},
        {12, Red, Green, Blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Draw(c.count, "count" + std::to_string(c.count)), c.count / 4 * TrianglesPerVoxel[0]);
        ExpectColour(Pixel(left, 240), c.left);
        ExpectColour(Pixel(right, 240), c.right);
        ExpectColour(Pixel(320, top), c.top);
    }
    EXPECT_EQ(huds, 7);
    EXPECT_EQ(uis, 0);

    // With a screen open the GUI is drawn instead; the 2D layer runs with its own state.
    UIMode = UIModeScreen;
    Draw(12, "screen");
    UIMode = UIModePlay;
    EXPECT_EQ(huds, 7);
    EXPECT_EQ(uis, 1);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint value = 0;
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CCW);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(static_cast<GLuint>(value), Shader2D);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(static_cast<GLuint>(value), Vao2D);
    DrawHUDHook = nullptr;
    DrawUIHook = nullptr;
}

// Star images the size the game makes, one colour each, so that a pixel of empty space tells which
// face of the sky it shows.
class SkyTest : public FrameTest {
  protected:
    void BeforeGraphics() override {
        for (int i = 0; i < 6; i++)
            WriteStarImage(i + 1, Faces[i], 1024);
    }
    // The images of the faces +x, -x, +y, -y, +z and -z.
    static constexpr Rgba Faces[6] = {{200, 40, 40, 255},  {40, 200, 40, 255},  {40, 40, 200, 255},
                                      {200, 200, 40, 255}, {40, 200, 200, 255}, {200, 40, 200, 255}};
};

TEST_F(SkyTest, TheStarSkyIsBehindTheVoxelsTurnsWithTheViewAndNeverMovesWithThePlayer) {
    Upload({{0, 0, -4, 16, Red}});
    struct Case {
        const char* name;
        float pitch, yaw;
        int face; // the face straight ahead
    } cases[] = {
        {"ahead, along -z", 0, 0, 5},
        {"turned left, along -x", 0, 90, 1},
        {"turned round, along +z", 0, 180, 4},
        {"turned right, along +x", 0, -90, 0},
        {"up, along +y", 90, 0, 2},
        {"down, along -y", -90, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player_.Being.Pitch = c.pitch;
        player_.Being.Yaw = c.yaw;
        Draw(0, "sky-" + std::to_string(c.face));
        ExpectColour(Pixel(320, 240), Faces[c.face], 2);
        ExpectColour(Pixel(330, 250), Faces[c.face], 2);
    }
    // Far from where it was, the sky is the same; the voxel in front hides it.
    player_.Being.Pitch = 0;
    player_.Being.Yaw = 0;
    player_.Being.ShipRelX = CamX + 900;
    player_.Being.ShipRelZ = CamZ - 700;
    Draw(0, "sky-moved");
    ExpectColour(Pixel(320, 240), Faces[5], 2);
    player_.Being.ShipRelX = CamX;
    player_.Being.ShipRelZ = CamZ;
    Draw(4, "sky-behind-voxel");
    ExpectColour(Pixel(320, 240), Red);
    ExpectColour(Pixel(160, 240), Faces[5], 2);
}

TEST_F(FrameTest, StarlightLiftsUnlitVoxelsAndLeavesWhiteAsItIs) {
    Upload({{-1.5f, 0, -4, 16, {0, 0, 0, 255}},
            {1.5f, 0, -4, 16, Red},
            {0, 1.5f, -4, 16, {255, 255, 255, 255}}});
    QuorvaneOptions.Starlight = 0.2f;
    Draw(12, "starlight");
    ExpectColour(Pixel(ScreenX(-1.5f, -3.5f), 240), {51, 51, 51, 255}, 1);
    ExpectColour(Pixel(ScreenX(1.5f, -3.5f), 240), {255, 51, 51, 255}, 1);
    ExpectColour(Pixel(320, ScreenY(1.5f, -3.5f)), {255, 255, 255, 255});
    QuorvaneOptions.Starlight = 0;
    Draw(12, "no-starlight");
    ExpectColour(Pixel(ScreenX(-1.5f, -3.5f), 240), Black);
}

TEST_F(FrameTest, TheFlashlightLightsTheVoxelsInItsConeUpToAboutTwentyBlocks) {
    const Rgba Unlit{0, 0, 0, 255};
    // Ahead at 4 and at 12 blocks, 40 degrees off the view, and 25 blocks ahead.
    Upload({{0, 0, -4, 16, Unlit},
            {2.2f, 0, -12, 16, Unlit},
            {-3.5f, 0, -4, 16, Unlit},
            {0, 6, -25, 16, Unlit}});
    auto grey = [this](int x, int y) { return Pixel(x, y).R; };
    const int nearX = 320, farX = ScreenX(2.2f, -11.5f), sideX = ScreenX(-3.5f, -3.5f),
              farY = ScreenY(6, -24.5f);
    for (uint8_t perPixel : {0, 1}) {
        SCOPED_TRACE(perPixel ? "per pixel" : "per instance");
        QuorvaneOptions.HighQualityFlashlight = perPixel;
        QuorvaneOptions.Flashlight = 1;
        Draw(16, perPixel ? "flashlight-per-pixel" : "flashlight-per-instance");
        EXPECT_GT(grey(nearX, 240), 90) << "close ahead: brightly lit";
        EXPECT_GT(grey(farX, 240), 20) << "12 blocks ahead: lit";
        EXPECT_LT(grey(farX, 240), grey(nearX, 240)) << "fainter further away";
        EXPECT_EQ(grey(sideX, 240), 0) << "outside the cone";
        EXPECT_EQ(grey(320, farY), 0) << "out of reach";
        QuorvaneOptions.Flashlight = 0;
        Draw(16, "flashlight-off");
        EXPECT_EQ(grey(nearX, 240), 0) << "off";
    }
    // The light follows the view: turned left, the voxel straight ahead is out of the cone.
    QuorvaneOptions.HighQualityFlashlight = 0;
    QuorvaneOptions.Flashlight = 1;
    player_.Being.Yaw = 40;
    Draw(16, "flashlight-turned");
    EXPECT_EQ(grey(ScreenX(2.2f, -11.5f) + 170, 240), 0);
    player_.Being.Yaw = 0;
    QuorvaneOptions.Flashlight = 0;
}

TEST_F(FrameTest, CountPastTheBuffersIsCutToTheirSize) {
    // Buffers for 100 instances, as a driver with small texture buffers gives.
    MaxTextureSize = 1600;
    InitializeGraphicsBuffers();
    Upload({{0, 0, -4, 16, Red}});
    // Face records asked for more voxels than the buffers hold are cut to them as well.
    std::vector<float> locations(4 * 1000, 0.0f);
    locations[0] = CamX, locations[1] = CamY, locations[2] = CamZ - 4, locations[3] = 16;
    EXPECT_EQ(UploadFaceRecords(nullptr, locations.data(), 1000), 100 * MaxFaceRecordsPerVoxel);
    EXPECT_EQ(Draw(1000000 * 4), 100 * TrianglesPerVoxel[0]);
    ExpectColour(Pixel(320, 240), Red);
}

} // namespace
