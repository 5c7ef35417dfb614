// Paste mode's ghost drawn through the whole frame pipeline on the game's catalogues: the
// clipboard (a bar of three plating blocks along +x) shows with its origin at the reticle's free
// cell and nowhere else, follows the free cell when the aim moves, turns with the wheel's notch
// (about z the bar stands up along +y), leaves no trace once paste mode is left, and a clipboard of
// more than 200,000 blocks is sent at one instance per seen block, and mirror planes add the
// mirrored copies. Each frame is saved under the build tree.
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "catalogue_fixture.h"
#include "core/locks.h"
#include "core/options.h"
#include "edit/editor.h"
#include "edit/mirror.h"
#include "glharness.h"
#include "player/editing.h"
#include "player/player.h"
#include "render/glutil.h"
#include "render/pasteghost.h"
#include "render/scene.h"
#include "render/window.h"
#include "scene_fixture.h"

namespace {

constexpr uint16_t C = 5000;       // the camera sits at the centre of cell (C, C, C), looking along -z
constexpr uint16_t FrontZ = C - 6; // the free cell's z; its near face lies 5.5 blocks ahead
constexpr float NearFace = -5.5f;

class PasteGhostTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        QuorvaneOptions.FOV = 90;
        ASSERT_EQ(InitGraphics(), 1) << Log();
        RealCatalogue::Load();
        ASSERT_NO_FATAL_FAILURE(world_.Open(&Scene));
        world_.PlaceCamera(C + 0.5f, C + 0.5f, C + 0.5f);
        // The game's player is the one paste mode reads; the scene's player shows the aim.
        InitializePlayer(&CurrentPlayer);
        world_.player.Reticle.ReticleFlags &= static_cast<uint16_t>(~ReticleOffBit);
        Aim(C, C, FrontZ);
        Clipboard bar;
        bar.Filled = true;
        const EditBlock plating{RealCatalogue::Material(1), RealCatalogue::Component(2), 2, 1, 1};
        for (int16_t x = 0; x < 3; x++)
            bar.Cells.push_back(ClipboardCell{x, 0, 0, plating});
        PlayerEditor.Copied = bar;
        PlayerEditor.History = EditHistory{};
    }
    void TearDown() override {
        LeavePasteMode(0.0);
        PlayerEditor.Copied = Clipboard{};
        {
            std::lock_guard<std::mutex> lock(ParseMutex);
            ReleasePasteGhost();
        }
        world_.Close();
        RealCatalogue::Release();
        GLTest::TearDown();
    }
    // The free cell the reticle names; the aimed block's own frame is left out (cell 0).
    void Aim(uint16_t x, uint16_t y, uint16_t z) {
        const uint16_t cell[3] = {x, y, z};
        std::copy(cell, cell + 3, world_.player.Reticle.PlaceCell);
        std::fill(world_.player.Reticle.DrawCell, world_.player.Reticle.DrawCell + 3, 0);
    }
    void DrawFrame(const std::string& tag) {
        ASSERT_NO_FATAL_FAILURE(world_.DrawPass());
        ReadFrame(tag);
        EXPECT_EQ(GLError("After the frame"), 1);
    }
    static int ScreenX(float x) { return static_cast<int>(std::lround(320 + 240 * x / -NearFace)); }
    static int ScreenY(float y) { return static_cast<int>(std::lround(240 - 240 * y / -NearFace)); }
    // Whether the middle of the cell's near face, (dx, dy) cells from the camera's, shows something.
    bool Shows(int dx, int dy) const {
        const Rgba p = Pixel(ScreenX(static_cast<float>(dx)), ScreenY(static_cast<float>(dy)));
        return p.R + p.G + p.B > 0;
    }

    scene_test::SceneWorld world_;
};

TEST_F(PasteGhostTest, TheGhostStandsAtTheFreeCellFollowsTheAimAndTurns) {
    DrawFrame("before");
    EXPECT_FALSE(Shows(0, 0)) << "nothing before paste mode";

    ASSERT_EQ(EnterPasteMode(0.0), 1);
    DrawFrame("bar");
    for (int x = 0; x < 3; x++)
        EXPECT_TRUE(Shows(x, 0)) << "the bar's block " << x;
    for (int x : {-2, -1, 3, 4})
        EXPECT_FALSE(Shows(x, 0)) << "beside the bar: " << x;
    EXPECT_FALSE(Shows(0, 1));

    // The aim moves one cell left and up: so does the ghost.
    Aim(C - 1, C + 1, FrontZ);
    DrawFrame("moved");
    for (int x = -1; x < 2; x++)
        EXPECT_TRUE(Shows(x, 1)) << x;
    EXPECT_FALSE(Shows(2, 1));
    EXPECT_FALSE(Shows(0, 0));

    // A notch with left Ctrl: a right-handed quarter turn about z stands the bar up along +y.
    Aim(C, C, FrontZ);
    ASSERT_EQ(TurnPasteClipboard(true, false, true, 0.0), 1);
    DrawFrame("turned");
    for (int y = 0; y < 3; y++)
        EXPECT_TRUE(Shows(0, y)) << "the turned bar's block " << y;
    EXPECT_FALSE(Shows(1, 0));
    EXPECT_FALSE(Shows(2, 0));
    EXPECT_FALSE(Shows(-1, 1));

    LeavePasteMode(0.0);
    DrawFrame("left");
    for (int y = 0; y < 3; y++)
        EXPECT_FALSE(Shows(0, y)) << "no ghost after paste mode " << y;
}

TEST_F(PasteGhostTest, ALargeClipboardIsDrawnAtOneInstancePerSeenBlock) {
    // A solid cube of 60 x 60 x 60 = 216,000 blocks, its near face at the free cell.
    constexpr int Edge = 60;
    Clipboard cube;
    cube.Filled = true;
    const EditBlock plating = PlayerEditor.Copied.Cells[0].Block;
    for (int16_t z = 0; z < Edge; z++)
        for (int16_t y = 0; y < Edge; y++)
            for (int16_t x = 0; x < Edge; x++)
                cube.Cells.push_back(ClipboardCell{static_cast<int16_t>(x - Edge / 2),
                                                   static_cast<int16_t>(y - Edge / 2),
                                                   static_cast<int16_t>(-z), plating});
    ASSERT_GT(cube.Cells.size(), PasteGhostDetailLimit);
    PlayerEditor.Copied = std::move(cube);
    ASSERT_EQ(EnterPasteMode(0.0), 1);
    SceneRecord scene{};
    ASSERT_EQ(InitializeScene(&scene), 1);
    int64_t instances = 0;
    {
        std::lock_guard<std::mutex> lock(ParseMutex);
        instances = PasteGhostToGpu(&scene, world_.View());
    }
    ReleaseScene(&scene);
    // Only the shell can be seen; each of its blocks is one instance.
    constexpr int64_t Shell = Edge * Edge * Edge - (Edge - 2) * (Edge - 2) * (Edge - 2);
    EXPECT_EQ(instances, Shell);
    DrawFrame("cube");
    EXPECT_TRUE(Shows(0, 0));
    EXPECT_TRUE(Shows(-3, 3));

    // The three-block bar has full detail: many voxels per block.
    Clipboard bar;
    bar.Filled = true;
    for (int16_t x = 0; x < 3; x++)
        bar.Cells.push_back(ClipboardCell{x, 0, 0, plating});
    PlayerEditor.Copied = bar;
    ASSERT_EQ(EnterPasteMode(0.0), 1);
    ASSERT_EQ(InitializeScene(&scene), 1);
    {
        std::lock_guard<std::mutex> lock(ParseMutex);
        instances = PasteGhostToGpu(&scene, world_.View());
    }
    ReleaseScene(&scene);
    EXPECT_GT(instances, 3 * 100);
}

// With planes to mirror by (a player's own on a server), the ghost draws the mirrored copies a
// paste makes too: an x plane through cell C - 2 puts the bar's images at C - 4 .. C - 6, beside it.
TEST_F(PasteGhostTest, MirroredCopiesAreDrawnWhereThePlanesPutThem) {
    ASSERT_EQ(EnterPasteMode(0.0), 1);
    auto ghostOf = [&](const MirrorPlanes& planes, float* lowestX) {
        RenderView view = world_.View();
        view.PasteMirror = planes;
        SceneRecord scene{};
        EXPECT_EQ(InitializeScene(&scene), 1);
        int64_t instances = 0;
        {
            std::lock_guard<std::mutex> lock(ParseMutex);
            instances = PasteGhostToGpu(&scene, view);
        }
        *lowestX = 1e9f;
        for (int64_t i = 0; i < scene.BuildCount; i += InstanceComponents)
            *lowestX = std::min(*lowestX, scene.BuildLocations[i]);
        ReleaseScene(&scene);
        return instances;
    };
    float plainLow = 0, mirroredLow = 0;
    const int64_t plain = ghostOf(MirrorPlanes{}, &plainLow);
    MirrorPlanes planes;
    planes.Axis[0] = MirrorPlane{true, false, static_cast<uint16_t>(C - 2)};
    const int64_t mirrored = ghostOf(planes, &mirroredLow);
    EXPECT_GT(plain, 3 * 100);
    EXPECT_EQ(mirrored, 2 * plain);
    EXPECT_GE(plainLow, C - 0.5f);
    EXPECT_LT(mirroredLow, C - 5.0f);
    EXPECT_GE(mirroredLow, C - 6.5f);
}

} // namespace
