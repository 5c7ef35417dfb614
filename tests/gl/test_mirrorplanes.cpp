// The mirror planes in a real frame: a plane across the view shows as a faint grid of its axis's
// colour behind the voxels in front of it, nothing is drawn without planes, and the marks of the
// mirrored copies show where the next block's copies will land. Each frame is saved under the
// build tree.
#include <filesystem>
#include <vector>

#include "core/options.h"
#include "edit/mirror.h"
#include "glharness.h"
#include "player/player.h"
#include "render/frame.h"
#include "render/scene.h"
#include "render/view.h"
#include "render/window.h"
#include "ship/world.h"

namespace {

constexpr float Cam = 100.5f;

class MirrorPlanesFrameTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        for (const char* name : {"MirrorVertShader.txt", "MirrorFragShader.txt"})
            std::filesystem::copy_file(std::filesystem::path(QUORVANE_SOURCE_DIR) / "config/shaders" / name,
                                       std::filesystem::path("config/shaders") / name);
        QuorvaneOptions.FOV = 90;
        QuorvaneOptions.Starlight = 0;
        QuorvaneOptions.Flashlight = 0;
        ASSERT_EQ(InitGraphics(), 1) << Log();
        SolarSystem.Ships.resize(1);
        InitializeShip(&SolarSystem.Ships[0], 0);
        SolarSystem.Ships[0].FileName = ""; // the planes are kept in no file
        player_ = Player{};
        player_.Being.ShipRelX = player_.Being.ShipRelY = player_.Being.ShipRelZ = Cam;
        player_.Reticle.ReticleFlags = 0;
        UIMode = UIModePlay;
    }
    void TearDown() override {
        SolarSystem.Ships.clear();
        GLTest::TearDown();
    }
    void Draw(const MirrorPlanes& planes, const std::string& tag, int voxels = 0) {
        SetShipMirrorPlanes(&SolarSystem.Ships[0], planes);
        SceneRecord scene{};
        scene.DrawCount = 4 * voxels;
        Render(ViewOf(player_), &QuorvaneOptions, 0.0, scene);
        ReadFrame(tag);
        EXPECT_EQ(Log().find("*ERR"), std::string::npos) << Log();
    }
    // Pixels of the frame the predicate picks (below the top rows, where the sky cube's edge shows).
    template <typename F> int Count(F&& picked) const {
        int n = 0;
        for (int y = 20; y < frameHeight_; y++)
            for (int x = 0; x < frameWidth_; x++)
                n += picked(Pixel(x, y));
        return n;
    }
    Player player_;
};

bool GridLine(Rgba p) {
    return p.B > 60 && p.B > p.R + 30;
}

TEST_F(MirrorPlanesFrameTest, APlaneShowsAsAFaintGridBehindTheVoxelsInFront) {
    Draw(MirrorPlanes{}, "none");
    EXPECT_EQ(Count(GridLine), 0);
    EXPECT_EQ(Count([](Rgba p) { return p.R + p.G + p.B > 0; }), 0) << "nothing but the black sky";

    // The z plane through cell 90, ten blocks ahead across the whole view, and a red block in front.
    MirrorPlanes z;
    z.Axis[2] = MirrorPlane{true, false, 90};
    UploadInstances({Cam, Cam, Cam - 4, 16}, {255, 0, 0, 255});
    Draw(z, "z", 1);
    const int lines = Count(GridLine);
    EXPECT_GT(lines, 3000) << "the grid covers the view";
    EXPECT_LT(lines, 640 * 480 / 4) << "a grid, not a wall";
    const Rgba centre = Pixel(320, 240);
    EXPECT_EQ(centre.R, 255) << "the block in front hides the plane";
    EXPECT_EQ(centre.B, 0);
    // Between the lines the plane is a faint fill: the sky shows through, tinted.
    const int tinted = Count([](Rgba p) { return p.B > 5 && p.B < 40 && p.R < 20; });
    EXPECT_GT(tinted, 640 * 480 / 2);
}

TEST_F(MirrorPlanesFrameTest, MarksShowWhereTheCopiesWillLand) {
    MirrorPlanes x;
    x.Axis[0] = MirrorPlane{true, false, 100};
    // The place cell 2 blocks left and 5 ahead: its copy lands 2 blocks right.
    player_.Reticle.PlaceCell[0] = 98;
    player_.Reticle.PlaceCell[1] = 100;
    player_.Reticle.PlaceCell[2] = 95;
    Draw(x, "marks");
    auto white = [](Rgba p) { return p.R > 180 && p.G > 180 && p.B > 150; };
    int right = 0, left = 0;
    for (int y = 180; y < 300; y++)
        for (int column = 0; column < 640; column++) {
            if (column > 340) right += white(Pixel(column, y));
            if (column < 300) left += white(Pixel(column, y));
        }
    EXPECT_GT(right, 40) << "the mark of the copy";
    EXPECT_EQ(left, 0) << "no mark at the place cell itself";
    player_.Reticle.ReticleFlags = ReticleOffBit;
    Draw(x, "reticle_off");
    EXPECT_EQ(Count(white), 0) << "no marks while the reticle is off";
}

} // namespace
