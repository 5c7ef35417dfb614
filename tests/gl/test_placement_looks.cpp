// A small network built the way a player builds it, drawn through the whole frame pipeline: with
// the game's catalogues and models, every block is placed with the oriented placement (the held
// block's component and material, the aimed face's target and place cells, the player's position,
// automatic orientation): a plated step whose top edges and corner are placed with the hull edge,
// a wire run with a T branch, a copper pipe run with a bend and an end, and two lamps. One frame
// from a camera that sees all of it is saved under the build tree; its depth buffer gives the point
// each pixel shows, so the test checks that the pieces join: along every run the pixels show the
// run itself without a gap at the block boundaries, the bend turns and does not run on, the edges
// and the corner slope away where a plain cube would stand, and everything is lit.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GL/glu.h>

#include "catalogue_fixture.h"
#include "core/locks.h"
#include "core/options.h"
#include "glharness.h"
#include "player/placement.h"
#include "render/glutil.h"
#include "render/matrices.h"
#include "render/scene.h"
#include "render/window.h"
#include "scene_fixture.h"
#include "ship/put.h"
#include "ship/world.h"

namespace {

using Cell = std::array<int, 3>;

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(double s, V3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Length(V3 a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
std::ostream& operator<<(std::ostream& out, V3 a) {
    return out << "(" << a.x << ", " << a.y << ", " << a.z << ")";
}

// The scene's cells are given relative to this ship cell.
constexpr int Origin[3] = {5000, 5000, 5000};
// A voxel instance is a cube centred on its cell's low corner, so every block is drawn shifted by
// half a voxel towards the low corner of its cell.
constexpr double DrawShift = -1.0 / 32;
// The player stands in front of the scene and above it, looking down at its middle.
constexpr V3 Eye = {2.0, 9.0, 10.0};
constexpr V3 LookAt = {2.0, 0.5, 1.8};
constexpr int Width = 960, Height = 720;

class PlacementLooksTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        QuorvaneOptions.ScreenWidth = QuorvaneOptions.WindowWidth = Width;
        QuorvaneOptions.ScreenHeight = QuorvaneOptions.WindowHeight = Height;
        QuorvaneOptions.FOV = 60;
        ASSERT_EQ(InitGraphics(), 1) << Log();
        RealCatalogue::Load();
        ASSERT_NO_FATAL_FAILURE(world_.Open(&Scene));
        ship_ = world_.ShipAt(0);
        world_.PlaceCamera(static_cast<float>(Origin[0] + Eye.x), static_cast<float>(Origin[1] + Eye.y),
                           static_cast<float>(Origin[2] + Eye.z));
        const V3 view = LookAt - Eye;
        world_.player.Being.Pitch =
            static_cast<float>(std::atan2(view.y, std::hypot(view.x, view.z)) * 180 / M_PI);
        world_.player.Being.Yaw = static_cast<float>(std::atan2(-view.x, -view.z) * 180 / M_PI);
    }
    void TearDown() override {
        world_.Close();
        RealCatalogue::Release();
        GLTest::TearDown();
    }

    // Places a block of the component id in the given material as the player does: aiming at the
    // target cell, whose face towards the place cell is the aimed face, with the automatic style.
    void Place(uint16_t id, uint16_t material, Cell place, Cell target) {
        ASSERT_EQ(std::abs(place[0] - target[0]) + std::abs(place[1] - target[1]) +
                      std::abs(place[2] - target[2]),
                  1)
            << "the place cell lies in front of a face of the target";
        ASSERT_NE(At(target), nullptr) << "the player aims at a block";
        Block held{};
        held.Kind = KindIntact;
        held.Material = material;
        held.Component = RealCatalogue::Component(id);
        const uint16_t t[3] = {Abs(target, 0), Abs(target, 1), Abs(target, 2)};
        ASSERT_EQ(AdvancedShipPut(held, world_.player.Being.ShipRelX, world_.player.Being.ShipRelY,
                                  world_.player.Being.ShipRelZ, Abs(place, 0), Abs(place, 1), Abs(place, 2),
                                  ship_, t),
                  1)
            << "placing " << id << " at " << place[0] << " " << place[1] << " " << place[2];
    }
    static uint16_t Abs(Cell c, int axis) { return static_cast<uint16_t>(Origin[axis] + c[axis]); }
    const Block* At(Cell c) const {
        Block* b;
        GraphicBlock* g;
        return ReturnBlocks(Abs(c, 0), Abs(c, 1), Abs(c, 2), &b, &g, ship_) ? b : nullptr;
    }
    uint16_t IdAt(Cell c) const { return At(c) ? RealCatalogue::IdOf(At(c)->Component) : 0; }

    // The plated step: a full bottom layer of 3 x 3 hull plating and a top layer whose front row
    // and right column are hull edges, meeting in the corner; a lamp stands on its back.
    void BuildStep() {
        const uint16_t steel = RealCatalogue::Material(1);
        // The first block is where a new ship starts; the rest are placed on it.
        ASSERT_EQ(ShipPut(Plain(2, steel), Abs({0, 0, 0}, 0), Abs({0, 0, 0}, 1), Abs({0, 0, 0}, 2), ship_),
                  1);
        for (int z = 0; z < 3; z++)
            for (int x = 0; x < 3; x++)
                if (x + z > 0) Place(2, steel, {x, 0, z}, x > 0 ? Cell{x - 1, 0, z} : Cell{x, 0, z - 1});
        for (int z = 0; z < 2; z++)
            for (int x = 0; x < 2; x++)
                Place(2, steel, {x, 1, z}, {x, 0, z});
        for (Cell edge : {Cell{0, 1, 2}, Cell{1, 1, 2}, Cell{2, 1, 0}, Cell{2, 1, 1}, Cell{2, 1, 2}})
            Place(251, steel, edge, {edge[0], 0, edge[2]});
        Place(10, steel, {0, 2, 0}, {0, 1, 0});
    }
    // Wires from the step's right face along +x, with a branch towards the player, and a lamp at the
    // end of the run; copper pipes from its left face along -x that bend towards the player and end.
    void BuildNetwork() {
        const uint16_t copper = RealCatalogue::Material(4), steel = RealCatalogue::Material(1);
        for (int x = 3; x <= 7; x++)
            Place(20, copper, {x, 0, 1}, {x - 1, 0, 1});
        Place(20, copper, {5, 0, 2}, {5, 0, 1});
        Place(20, copper, {5, 0, 3}, {5, 0, 2});
        Place(10, steel, {8, 0, 1}, {7, 0, 1});
        for (int x = -1; x >= -4; x--)
            Place(40, copper, {x, 0, 1}, {x + 1, 0, 1});
        Place(40, copper, {-4, 0, 2}, {-4, 0, 1});
        Place(40, copper, {-4, 0, 3}, {-4, 0, 2});
    }
    static Block Plain(uint16_t id, uint16_t material) {
        Block b{};
        b.Kind = KindIntact;
        b.Material = material;
        b.Component = RealCatalogue::Component(id);
        b.Rotation = 2;
        b.Spin = 1;
        return b;
    }

    // One parse, one upload and one frame, as the game's tasks do it; keeps colour and depth.
    void DrawFrame() {
        ASSERT_NO_FATAL_FAILURE(world_.DrawPass());
        ReadFrame();
        depth_.assign(static_cast<size_t>(frameWidth_) * frameHeight_, 1.0f);
        glReadPixels(0, 0, frameWidth_, frameHeight_, GL_DEPTH_COMPONENT, GL_FLOAT, depth_.data());
        EXPECT_EQ(GLError("After the frame"), 1) << Log();
        for (int i = 0; i < 16; i++)
            projectionModel_[i] = ProjectionModel[i];
    }

    // The window pixel (y down from the top row) a point of the scene lands on; false off screen.
    bool Project(V3 p, int* px, int* py) const {
        const V3 v = Relative(p);
        double wx, wy, wz;
        const GLint viewport[4] = {0, 0, frameWidth_, frameHeight_};
        if (gluProject(v.x, v.y, v.z, Identity, projectionModel_, viewport, &wx, &wy, &wz) != GL_TRUE)
            return false;
        *px = static_cast<int>(std::floor(wx));
        *py = frameHeight_ - 1 - static_cast<int>(std::floor(wy));
        return wz > 0 && wz < 1 && *px >= 0 && *px < frameWidth_ && *py >= 0 && *py < frameHeight_;
    }
    // The point of the scene a pixel shows, or none for the background.
    std::optional<V3> Shown(int px, int py) const {
        const int row = frameHeight_ - 1 - py;
        const float depth = depth_[static_cast<size_t>(row) * frameWidth_ + px];
        if (depth >= 1.0f) return std::nullopt;
        double x, y, z;
        const GLint viewport[4] = {0, 0, frameWidth_, frameHeight_};
        if (gluUnProject(px + 0.5, row + 0.5, depth, Identity, projectionModel_, viewport, &x, &y, &z) !=
            GL_TRUE)
            return std::nullopt;
        return V3{x, y, z} + Eye - V3{DrawShift, DrawShift, DrawShift};
    }
    // A point of the scene (in cells from the origin) relative to the eye, as drawn.
    static V3 Relative(V3 p) { return p + V3{DrawShift, DrawShift, DrawShift} - Eye; }

    // Walks along a path through the scene in steps of 1/32 block: each point's pixel must show
    // the scene within tolerance of that point, lit. Returns a description of the points that fail.
    std::string GapsAlong(const std::vector<V3>& path, double tolerance) const {
        std::ostringstream gaps;
        int failures = 0;
        for (size_t i = 0; i + 1 < path.size(); i++) {
            const int steps = static_cast<int>(std::ceil(Length(path[i + 1] - path[i]) * 32));
            for (int s = 0; s <= steps; s++) {
                const V3 p = path[i] + (static_cast<double>(s) / steps) * (path[i + 1] - path[i]);
                int px = -1, py = -1;
                std::string fault;
                if (!Project(p, &px, &py)) {
                    fault = "off screen";
                } else if (const std::optional<V3> shown = Shown(px, py); !shown) {
                    fault = "background";
                } else if (Length(*shown - p) > tolerance) {
                    std::ostringstream far;
                    far << "shows " << *shown;
                    fault = far.str();
                } else if (const Rgba c = Pixel(px, py); c.R + c.G + c.B < 30) {
                    fault = "unlit";
                }
                if (!fault.empty() && failures++ < 8)
                    gaps << "at " << p << " (pixel " << px << ", " << py << "): " << fault << "\n";
            }
        }
        if (failures > 8) gaps << "and " << failures - 8 << " more\n";
        return gaps.str();
    }
    // Looks into a box of space that must be empty, through a grid of points inside it: no pixel
    // through them may show a point inside the box. Points hidden behind something nearer tell
    // nothing, but most of them must be seen through. Returns a description of what is wrong.
    std::string FilledIn(V3 low, V3 high) const {
        constexpr int N = 4;
        constexpr double Margin = 1.0 / 32;
        int seen = 0, filled = 0;
        std::ostringstream out;
        for (int i = 0; i < N; i++)
            for (int j = 0; j < N; j++)
                for (int k = 0; k < N; k++) {
                    const V3 p = {low.x + (i + 0.5) / N * (high.x - low.x),
                                  low.y + (j + 0.5) / N * (high.y - low.y),
                                  low.z + (k + 0.5) / N * (high.z - low.z)};
                    int px = -1, py = -1;
                    if (!Project(p, &px, &py)) return "off screen";
                    const std::optional<V3> shown = Shown(px, py);
                    if (!shown) {
                        seen++;
                        continue;
                    }
                    const V3 q = *shown;
                    if (q.x > low.x - Margin && q.x < high.x + Margin && q.y > low.y - Margin &&
                        q.y < high.y + Margin && q.z > low.z - Margin && q.z < high.z + Margin) {
                        if (filled++ < 4) out << "pixel " << px << ", " << py << " shows " << q << "\n";
                    } else if (Length(Relative(q)) > Length(Relative(p))) {
                        seen++;
                    }
                }
        if (filled > 4) out << "and " << filled - 4 << " more\n";
        if (2 * seen < N * N * N) out << "only " << seen << " of " << N * N * N << " points seen through\n";
        return out.str();
    }

    static constexpr double Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Ship* ship_ = nullptr;
    scene_test::SceneWorld world_;
    double projectionModel_[16] = {};
    std::vector<float> depth_;
};

TEST_F(PlacementLooksTest, APlacedNetworkJoinsUp) {
    BuildStep();
    BuildNetwork();
    // The pieces the rules chose: junction boxes where the wires end or branch, straight wires
    // between; pipe ends, straight pipes, the bend; edges along the step and the corner piece.
    struct Expected {
        Cell cell;
        std::vector<uint16_t> ids;
    } pieces[] = {
        {{3, 0, 1}, {23}},      {{4, 0, 1}, {20, 21, 22}}, {{5, 0, 1}, {23}},  {{6, 0, 1}, {20, 21, 22}},
        {{7, 0, 1}, {23}},      {{5, 0, 2}, {20, 21, 22}}, {{5, 0, 3}, {23}},  {{-1, 0, 1}, {42}},
        {{-2, 0, 1}, {40, 41}}, {{-3, 0, 1}, {40, 41}},    {{-4, 0, 1}, {46}}, {{-4, 0, 2}, {40, 41}},
        {{-4, 0, 3}, {42}},     {{0, 1, 2}, {251}},        {{1, 1, 2}, {251}}, {{2, 1, 0}, {251}},
        {{2, 1, 1}, {251}},     {{2, 1, 2}, {252}},        {{0, 2, 0}, {10}},  {{8, 0, 1}, {10}},
    };
    for (const Expected& e : pieces) {
        const uint16_t id = IdAt(e.cell);
        EXPECT_NE(std::find(e.ids.begin(), e.ids.end(), id), e.ids.end())
            << "cell " << e.cell[0] << " " << e.cell[1] << " " << e.cell[2] << " holds " << id;
    }

    DrawFrame();
    EXPECT_EQ(Log().find("PreLink"), std::string::npos) << Log();
    // Every block is drawn, at full detail.
    EXPECT_EQ(Scene.NearBlockCount, std::size(pieces) + 13); // and the step's thirteen plating blocks
    for (int64_t i = 0; i < Scene.ReadyCount; i += 4)
        ASSERT_EQ(Scene.ReadyLocations[i + 3], 1.0f);

    // Wires: along the run and the branch every pixel shows the wire (a cable or a junction box),
    // across every block boundary.
    EXPECT_EQ(GapsAlong({{3.2, 0.5, 1.5}, {7.95, 0.5, 1.5}}, 0.45), "") << "the wire run";
    EXPECT_EQ(GapsAlong({{5.5, 0.5, 1.5}, {5.5, 0.5, 3.95}}, 0.45), "") << "the wire branch";
    // Beside, above and below the middle of the straight pieces there is nothing: a wire is thin.
    for (double x : {4.0, 6.0}) {
        EXPECT_EQ(FilledIn({x + 0.1, 0.05, 1.75}, {x + 0.9, 0.95, 1.97}), "")
            << "in front of the wire at " << x;
        EXPECT_EQ(FilledIn({x + 0.1, 0.05, 1.03}, {x + 0.9, 0.95, 1.25}), "") << "behind the wire at " << x;
        EXPECT_EQ(FilledIn({x + 0.1, 0.75, 1.03}, {x + 0.9, 0.97, 1.97}), "") << "above the wire at " << x;
    }
    EXPECT_EQ(FilledIn({5.03, 0.05, 2.1}, {5.25, 0.95, 2.9}), "") << "left of the branch";
    EXPECT_EQ(FilledIn({5.75, 0.05, 2.1}, {5.97, 0.95, 2.9}), "") << "right of the branch";

    // Pipes: from the end at the step along -x, around the bend and on to the end towards the
    // player, every pixel shows the pipe.
    std::vector<V3> pipe = {{-0.3, 0.5, 1.5}, {-3.0, 0.5, 1.5}};
    for (int a = 1; a <= 8; a++) {
        const double angle = a * M_PI / 16;
        pipe.push_back({-3.0 - 0.5 * std::sin(angle), 0.5, 2.0 - 0.5 * std::cos(angle)});
    }
    pipe.push_back({-3.5, 0.5, 3.7});
    EXPECT_EQ(GapsAlong(pipe, 0.4), "") << "the pipe run";
    // The bend turns: the pipe does not run on through the bend cell's far side, nor out of its
    // back, and the inside of the turn is empty.
    EXPECT_EQ(FilledIn({-3.97, 0.3, 1.3}, {-3.8, 0.7, 1.7}), "") << "the bend's far side";
    EXPECT_EQ(FilledIn({-3.6, 0.3, 1.03}, {-3.4, 0.7, 1.2}), "") << "the bend's back";
    EXPECT_EQ(FilledIn({-3.97, 0.05, 1.03}, {-3.65, 0.95, 1.35}), "") << "the inside of the turn";

    // Plating: over the step's top, down the front edge's slope and the front face below it the
    // surface is closed; along the front and right edges the slope is where it belongs, and the
    // corner's slope meets both.
    EXPECT_EQ(GapsAlong({{1.5, 2.0, 0.1}, {1.5, 2.0, 2.0}, {1.5, 1.0, 3.0}, {1.5, 0.05, 3.0}}, 0.15), "")
        << "across the top, the front edge and the front face";
    EXPECT_EQ(GapsAlong({{0.05, 1.5, 2.5}, {1.95, 1.5, 2.5}}, 0.15), "") << "along the front edge's slope";
    EXPECT_EQ(GapsAlong({{2.5, 1.5, 0.05}, {2.5, 1.5, 1.95}}, 0.15), "") << "along the right edge's slope";
    EXPECT_EQ(GapsAlong({{1.5, 2.0, 0.5}, {2.0, 2.0, 0.5}, {3.0, 1.0, 0.5}}, 0.15), "")
        << "across the right edge";
    EXPECT_EQ(
        GapsAlong({{2.0, 2.0, 2.0}, {2.0 + 1.0 / 3, 1.0 + 1.0 / 3, 2.0 + 1.0 / 3}, {2.5, 1.0, 2.5}}, 0.15),
        "")
        << "over the corner";
    // Where a plain cube would have its top edges and corner there is nothing.
    for (double x : {0.0, 1.0})
        EXPECT_EQ(FilledIn({x + 0.1, 1.75, 2.75}, {x + 0.9, 1.97, 2.97}), "")
            << "above the front edge at " << x;
    for (double z : {0.0, 1.0})
        EXPECT_EQ(FilledIn({2.75, 1.75, z + 0.1}, {2.97, 1.97, z + 0.9}), "")
            << "above the right edge at " << z;
    EXPECT_EQ(FilledIn({2.7, 1.7, 2.7}, {2.97, 1.97, 2.97}), "") << "above the corner";
    EXPECT_EQ(FilledIn({2.75, 1.1, 2.75}, {2.97, 1.3, 2.97}), "") << "beside the corner's foot";
}

} // namespace
