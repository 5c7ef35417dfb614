// Symmetry: the images of cells under odd and even planes and their combinations, the mirrored
// orientations of a piece without a mirror symmetry checked by its voxels, the planes file beside
// the save (kept across a restart; a missing or broken one means no planes), /mirror, and hand
// placement, removal and paste with their mirrored copies as one edit, with the game's catalogue.
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "edit/commands.h"
#include "edit/editor.h"
#include "edit/mirror.h"
#include "edit/orientation.h"
#include "edit_helpers.h"
#include "player/mirrorput.h"
#include "player/placement.h"
#include "render/mirrorplanes.h"
#include "ship/put.h"
#include "ship/tables.h"
#include "ship/voxels.h"

namespace {

using edit_test::BlockOf;
using edit_test::Cell;
using edit_test::ComponentIdAt;

MirrorPlanes Planes(std::initializer_list<std::array<int, 3>> planes) {
    MirrorPlanes p;
    for (const auto& [axis, coord, even] : planes)
        p.Axis[axis] = MirrorPlane{true, even != 0, static_cast<uint16_t>(coord)};
    return p;
}

std::set<Cell> Images(const MirrorPlanes& planes, Cell c, int* outside = nullptr) {
    const uint16_t cell[3] = {static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]),
                              static_cast<uint16_t>(c[2])};
    MirrorImage out[MirrorImageLimit];
    const int n = MirrorImagesOf(planes, cell, out, outside);
    std::set<Cell> cells;
    for (int k = 0; k < n; k++) {
        cells.insert({out[k].Cell[0], out[k].Cell[1], out[k].Cell[2]});
        // Each image is reached by mirroring along exactly the axes it names.
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(out[k].Cell[a], (out[k].Axes >> a & 1) ? MirrorCoordinate(planes.Axis[a], c[a]) : c[a]);
    }
    EXPECT_EQ(cells.size(), static_cast<size_t>(n)) << "no image is listed twice";
    if (n > 0) {
        EXPECT_EQ((Cell{out[0].Cell[0], out[0].Cell[1], out[0].Cell[2]}), c) << "the cell itself comes first";
    }
    return cells;
}

// Odd planes go through a cell's centre, even ones between two cells; one cell gives 2, 4 or 8 with
// one, two or three planes, and a cell on an odd plane is its own image on that axis.
TEST(MirrorPlanes, ImagesOfCellsUnderOddAndEvenPlanesAndTheirCombinations) {
    struct Case {
        const char* name;
        MirrorPlanes planes;
        Cell cell;
        std::set<Cell> images;
        int outside;
    };
    const std::vector<Case> cases = {
        {"no plane", MirrorPlanes{}, {8, 5, 5}, {{8, 5, 5}}, 0},
        {"odd x", Planes({{0, 10, 0}}), {8, 5, 5}, {{8, 5, 5}, {12, 5, 5}}, 0},
        {"even x", Planes({{0, 10, 1}}), {8, 5, 5}, {{8, 5, 5}, {13, 5, 5}}, 0},
        {"even x, the cell beside it", Planes({{0, 10, 1}}), {10, 5, 5}, {{10, 5, 5}, {11, 5, 5}}, 0},
        {"on the odd x plane", Planes({{0, 10, 0}}), {10, 5, 5}, {{10, 5, 5}}, 0},
        {"odd y", Planes({{1, 7, 0}}), {1, 3, 2}, {{1, 3, 2}, {1, 11, 2}}, 0},
        {"even z", Planes({{2, 0, 1}}), {1, 3, 0}, {{1, 3, 0}, {1, 3, 1}}, 0},
        {"odd x and even y",
         Planes({{0, 10, 0}, {1, 20, 1}}),
         {8, 19, 5},
         {{8, 19, 5}, {12, 19, 5}, {8, 22, 5}, {12, 22, 5}},
         0},
        {"three planes",
         Planes({{0, 10, 0}, {1, 20, 1}, {2, 30, 0}}),
         {8, 19, 29},
         {{8, 19, 29},
          {12, 19, 29},
          {8, 22, 29},
          {12, 22, 29},
          {8, 19, 31},
          {12, 19, 31},
          {8, 22, 31},
          {12, 22, 31}},
         0},
        {"three planes, on the x plane",
         Planes({{0, 10, 0}, {1, 20, 1}, {2, 30, 0}}),
         {10, 19, 29},
         {{10, 19, 29}, {10, 22, 29}, {10, 19, 31}, {10, 22, 31}},
         0},
        {"three planes, on the x and z planes",
         Planes({{0, 10, 0}, {1, 20, 1}, {2, 30, 0}}),
         {10, 19, 30},
         {{10, 19, 30}, {10, 22, 30}},
         0},
        {"an image below 0", Planes({{0, 2, 0}}), {9000, 5, 5}, {{9000, 5, 5}}, 1},
        {"an image past 9999",
         Planes({{1, 9999, 0}, {0, 5, 0}}),
         {4, 9990, 5},
         {{4, 9990, 5}, {6, 9990, 5}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int outside = -1;
        EXPECT_EQ(Images(c.planes, c.cell, &outside), c.images);
        EXPECT_EQ(outside, c.outside);
    }
    // A position mirrors as the cells do: the centre of a cell goes to the centre of its image.
    for (const MirrorPlane& plane : {MirrorPlane{true, false, 10}, MirrorPlane{true, true, 10}})
        for (int k : {0, 7, 10, 11, 30})
            EXPECT_FLOAT_EQ(MirrorPosition(plane, k + 0.5f),
                            static_cast<float>(MirrorCoordinate(plane, k)) + 0.5f);
}

// A paste's cells become their mirrored copies: an image that is a pasted cell or an earlier
// copy is left out, empty cells are not copied, and each copy's orientation is mirrored.
TEST(MirrorPlanes, MirroredCopiesOfAnEditsCells) {
    tiny::Catalogue catalogue;
    const EditBlock block{tiny::Heavy, tiny::Half, 2, 1, 1};
    const std::vector<EditCell> cells = {
        {8, 5, 5, EditBlock{}, block},  // copied to 12
        {12, 6, 5, EditBlock{}, block}, // copied to 8, 6, 5
        {10, 5, 5, EditBlock{}, block}, // on the plane: no copy
        {12, 5, 6, EditBlock{}, EditBlock{}},
        {11, 5, 5, EditBlock{}, block}, // its image 9 is a cell of the list: no copy
        {9, 5, 5, EditBlock{}, block},  // both 9 and 11 are in the list: no copy of either
    };
    uint64_t outside = 7;
    const std::vector<EditCell> copies = MirroredCopies(Planes({{0, 10, 0}}), cells, &outside);
    std::set<Cell> at;
    for (const EditCell& c : copies) {
        at.insert({c.X, c.Y, c.Z});
        uint8_t r = 2, s = 1;
        MirrorOrientationAxes(1, tiny::Half, &r, &s);
        EXPECT_EQ(c.After.Rotation, r);
        EXPECT_EQ(c.After.Spin, s);
        EXPECT_FALSE(c.Before.Present);
    }
    EXPECT_EQ(at, (std::set<Cell>{{12, 5, 5}, {8, 6, 5}}));
    EXPECT_EQ(outside, 0u);
    EXPECT_TRUE(MirroredCopies(MirrorPlanes{}, cells).empty());
}

// A piece with no mirror symmetry (an L of two bars and a knob, all of one colour): along one or
// three axes each orientation's mirror is the one of the 24 whose voxels match the mirrored block
// best; along two axes (a half turn) it matches exactly.
TEST(MirrorPlanes, MirroredOrientationsOfAPieceWithoutMirrorSymmetry) {
    struct Chiral : TestCatalogue {
        Chiral() : TestCatalogue(2, 2) {
            SetMaterial(1, 1, 100, 200, 100, 50, 255);
            SetComponent(
                1, 1, 30,
                [](int x, int y, int z) {
                    const bool solid =
                        (x < 4 && y < 4) || (y < 4 && z < 3 && x < 12) || (x < 2 && y > 10 && z > 12);
                    return solid ? GraphicVoxel{60, 60, 60, 255, 0} : GraphicVoxel{};
                },
                Culling::None);
        }
    } catalogue;
    const GraphicVoxel* g = ComponentsArray[1].graphic;
    // The voxels where a block of orientation (r, s) differs from the block (rotation, spin)
    // mirrored along the axes.
    auto wrong = [g](int axes, int rotation, int spin, int r, int s) {
        int n = 0;
        for (int i = 0; i < 4096; i++) {
            std::array<int, 3> v = {i % 16, i / 16 % 16, i / 256}, m = v;
            for (int a = 0; a < 3; a++)
                if (axes >> a & 1) m[a] = 15 - m[a];
            const int shown =
                ReturnVLoc(static_cast<int8_t>(v[0]), static_cast<int8_t>(v[1]), static_cast<int8_t>(v[2]),
                           static_cast<uint8_t>(r), static_cast<uint8_t>(s));
            const int original =
                ReturnVLoc(static_cast<int8_t>(m[0]), static_cast<int8_t>(m[1]), static_cast<int8_t>(m[2]),
                           static_cast<uint8_t>(rotation), static_cast<uint8_t>(spin));
            n += (g[shown].alpha != 0) != (g[original].alpha != 0);
        }
        return n;
    };
    int inexact = 0;
    for (int rotation = 1; rotation <= 6; rotation++)
        for (int spin = 0; spin < 4; spin++)
            for (int axes = 1; axes < 8; axes++) {
                uint8_t r = static_cast<uint8_t>(rotation), s = static_cast<uint8_t>(spin);
                MirrorOrientationAxes(static_cast<uint8_t>(axes), 1, &r, &s);
                const int got = wrong(axes, rotation, spin, r, s);
                int best = 4096;
                for (int o = 0; o < 24; o++)
                    best = std::min(best, wrong(axes, rotation, spin, o / 4 + 1, o % 4));
                const bool rotationOnly = axes == 3 || axes == 5 || axes == 6;
                EXPECT_EQ(got, rotationOnly ? 0 : best) << rotation << " " << spin << " axes " << axes;
                inexact += got > 0;
            }
    EXPECT_GT(inexact, 0) << "the piece has no mirror symmetry, so some mirrors cannot be exact";
    // Mirroring along one axis and then another is the same as along both at once.
    for (int rotation = 1; rotation <= 6; rotation++)
        for (int spin = 0; spin < 4; spin++) {
            uint8_t r = static_cast<uint8_t>(rotation), s = static_cast<uint8_t>(spin);
            MirrorOrientationAxes(5, 1, &r, &s);
            EXPECT_EQ(wrong(5, rotation, spin, r, s), 0);
        }
}

// The drawing: each plane's grid lies on the plane (relative to the camera), reaches as far as
// the camera's surroundings and the ship's extent both allow, and the marks frame every image of
// the place cell but the cell itself.
TEST(MirrorPlanes, GridsLieOnThePlanesWithinTheirReachAndMarksFrameTheImages) {
    const float camera[3] = {103.25f, 50.5f, 60.5f};
    std::vector<MirrorVertex> lines, fills;
    MirrorPlaneGeometry(Planes({{0, 100, 0}}), camera, nullptr, nullptr, &lines, &fills);
    const int span = 2 * MirrorGridReach + 1; // cells across on each axis
    EXPECT_EQ(lines.size(), static_cast<size_t>(2 * 2 * (span + 1)));
    EXPECT_EQ(fills.size(), 6u);
    for (const MirrorVertex& v : lines) {
        EXPECT_FLOAT_EQ(v.X, 100.5f - 1.0f / 32.0f - camera[0]) << "on the plane through the cell's centre";
        EXPECT_LE(std::abs(v.Y), MirrorGridReach + 1.5f);
        EXPECT_GT(v.R, v.G) << "the x plane is red";
    }
    // An even plane on z, within a small ship: the grid stays near the ship.
    lines.clear();
    fills.clear();
    const uint16_t low[3] = {100, 48, 58}, high[3] = {102, 50, 60};
    MirrorPlaneGeometry(Planes({{2, 60, 1}}), camera, low, high, &lines, &fills);
    ASSERT_FALSE(lines.empty());
    for (const MirrorVertex& v : lines) {
        EXPECT_FLOAT_EQ(v.Z, 61.0f - 1.0f / 32.0f - camera[2]) << "between cells 60 and 61";
        EXPECT_GE(v.X + camera[0], 100.0f - 8.0f - 0.1f);
        EXPECT_LE(v.X + camera[0], 103.0f + 8.0f);
        EXPECT_GT(v.B, v.R) << "the z plane is blue";
    }
    // A ship far away from the camera: nothing to draw around the camera.
    lines.clear();
    const uint16_t farLow[3] = {900, 900, 900}, farHigh[3] = {910, 910, 910};
    MirrorPlaneGeometry(Planes({{1, 905, 0}}), camera, farLow, farHigh, &lines, &fills);
    EXPECT_TRUE(lines.empty());
    // Marks: seven images of a cell off three planes, one on the x plane: twelve edges each.
    std::vector<MirrorVertex> marks;
    const uint16_t off[3] = {98, 40, 50}, on[3] = {100, 40, 50};
    const MirrorPlanes three = Planes({{0, 100, 0}, {1, 45, 0}, {2, 55, 1}});
    MirrorMarkGeometry(three, camera, off, &marks);
    EXPECT_EQ(marks.size(), 7u * 12u * 2u);
    marks.clear();
    MirrorMarkGeometry(three, camera, on, &marks);
    EXPECT_EQ(marks.size(), 3u * 12u * 2u);
}

// The file beside the save: what it holds, read back; anything else means no planes and a warning.
class MirrorFileTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        std::filesystem::create_directory("saves");
    }
};

TEST_F(MirrorFileTest, MissingOrBrokenFilesMeanNoPlanes) {
    EXPECT_EQ(MirrorFileBeside("saves/ship.sts"), "saves/ship.mirror");
    EXPECT_EQ(MirrorFileBeside("other/ship"), "other/ship.mirror");
    bool broken = true;
    EXPECT_EQ(LoadMirrorFile("saves/none.mirror", &broken), MirrorPlanes{});
    EXPECT_FALSE(broken);
    EXPECT_EQ(ReadFile("errors.txt").find("WARN"), std::string::npos) << "a missing file is no fault";

    struct Case {
        const char* name;
        std::string text;
        bool sound;
        MirrorPlanes planes;
    };
    const std::vector<Case> cases = {
        {"every axis", "mirror planes 1\nx 120 odd\ny 0 even\nz 9999 odd\n", true,
         Planes({{0, 120, 0}, {1, 0, 1}, {2, 9999, 0}})},
        {"no plane, blank lines and CR LF", "\r\nmirror planes 1\r\n\r\n", true, MirrorPlanes{}},
        {"empty", "", false, {}},
        {"another header", "mirror planes 2\nx 1 odd\n", false, {}},
        {"no header", "x 1 odd\n", false, {}},
        {"an axis twice", "mirror planes 1\nx 1 odd\nx 2 odd\n", false, {}},
        {"a coordinate too far", "mirror planes 1\ny 10000 odd\n", false, {}},
        {"an even plane past the last cell", "mirror planes 1\ny 9999 even\n", false, {}},
        {"a negative coordinate", "mirror planes 1\nz -1 odd\n", false, {}},
        {"a signed coordinate", "mirror planes 1\nz +1 odd\n", false, {}},
        {"not a number", "mirror planes 1\nz 1e3 odd\n", false, {}},
        {"an unknown axis", "mirror planes 1\nw 1 odd\n", false, {}},
        {"an unknown kind", "mirror planes 1\nx 1 middle\n", false, {}},
        {"a word too many", "mirror planes 1\nx 1 odd now\n", false, {}},
        {"a word too few", "mirror planes 1\nx 1\n", false, {}},
        {"binary junk", std::string("mirror planes 1\nx \0\xff 1 odd\n", 27), false, {}},
        {"too long", "mirror planes 1\n" + std::string(5000, ' ') + "\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("saves/case.mirror", c.text);
        InitErrorSystem();
        const MirrorPlanes got = LoadMirrorFile("saves/case.mirror", &broken);
        EXPECT_EQ(broken, !c.sound);
        EXPECT_EQ(got, c.sound ? c.planes : MirrorPlanes{});
        const bool warned =
            ReadFile("errors.txt").find("WARN: The mirror planes in saves/case.mirror are broken") !=
            std::string::npos;
        EXPECT_EQ(warned, !c.sound);
        if (c.sound) {
            MirrorPlanes again;
            std::string reason;
            EXPECT_EQ(ParseMirrorPlanes(FormatMirrorPlanes(got), &again, &reason), 1) << reason;
            EXPECT_EQ(again, got);
        }
    }
}

// The planes belong to the ship: set, they are written beside its save and a new run of the same
// ship reads them; removing every plane removes the file.
TEST_F(MirrorFileTest, PlanesAreKeptAcrossARestart) {
    const MirrorPlanes planes = Planes({{0, 50, 0}, {2, 60, 1}});
    {
        tiny::FixtureShip first;
        first.ship.FileName = "kept";
        EXPECT_EQ(ShipMirrorPlanes(&first.ship), MirrorPlanes{});
        EXPECT_EQ(SetShipMirrorPlanes(&first.ship, planes), 1);
    }
    EXPECT_EQ(ReadFile("saves/kept.mirror"), "mirror planes 1\nx 50 odd\nz 60 even\n");
    tiny::FixtureShip second;
    second.ship.FileName = "kept";
    EXPECT_EQ(ShownMirrorPlanes(&second.ship), MirrorPlanes{}) << "not read before the first use";
    EXPECT_EQ(ShipMirrorPlanes(&second.ship), planes);
    EXPECT_EQ(ShownMirrorPlanes(&second.ship), planes);
    EXPECT_EQ(SetShipMirrorPlanes(&second.ship, MirrorPlanes{}), 1);
    EXPECT_FALSE(std::filesystem::exists("saves/kept.mirror"));
    // A ship bound elsewhere without writing on change keeps its file until told to write.
    tiny::FixtureShip third;
    BindShipMirror(&third.ship, "elsewhere.sts", false);
    EXPECT_EQ(SetShipMirrorPlanes(&third.ship, planes), 1);
    EXPECT_FALSE(std::filesystem::exists("elsewhere.mirror"));
    EXPECT_EQ(SaveShipMirror(&third.ship), 1);
    EXPECT_EQ(LoadMirrorFile("elsewhere.mirror"), planes);
}

// Hand placement and removal, /mirror and /paste with the game's catalogue. Each ship starts with
// a 9 x 1 x 9 floor of plating at y = C - 1 around (C, C, C).
constexpr int C = 200;
constexpr uint16_t Plating = 2, Lamp = 10;

class MirrorCommandTest : public edit_test::CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        std::filesystem::create_directory("saves");
        for (int x = C - 4; x <= C + 4; x++)
            for (int z = C - 4; z <= C + 4; z++)
                ASSERT_EQ(ShipPut(BlockOf(Plating), x, C - 1, z, ship()), 1);
        context.Hand = HandActionWithSymmetry;
    }
    Block At(Cell c) {
        Block b{};
        ShipGet(&b, static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]), static_cast<uint16_t>(c[2]),
                ship());
        return b;
    }
    int Blocks() {
        int n = 0;
        for (int x = C - 8; x <= C + 8; x++)
            for (int y = C; y <= C + 8; y++)
                for (int z = C - 8; z <= C + 8; z++)
                    n += ShipTest(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                  static_cast<uint16_t>(z), ship());
        return n;
    }
};

TEST_F(MirrorCommandTest, MirrorCommandSetsListsAndRemovesPlanes) {
    struct Case {
        std::string line;
        int ok;
        const char* answer;
        const char* planes; // DescribeMirrorPlanes after it
    };
    const std::vector<Case> steps = {
        {"/mirror", 1, "No mirror planes", "none"},
        {"/mirror x 200", 1, "The x plane is through 200", "x 200"},
        {"/MIRROR Y 7 EVEN", 1, "between 7 and 8", "x 200, y 7|8"},
        {"/mirror z 9999 even", 0, "from 0 to 9998", "x 200, y 7|8"},
        {"/mirror z 10000", 0, "from 0 to 9999", "x 200, y 7|8"},
        {"/mirror z -1", 0, "from 0 to 9999", "x 200, y 7|8"},
        {"/mirror w 1", 0, "usage: /mirror", "x 200, y 7|8"},
        {"/mirror x 1 odd", 0, "\"even\"", "x 200, y 7|8"},
        {"/mirror x 1 even more", 0, "usage", "x 200, y 7|8"},
        {"/mirror z off", 0, "There is no z plane", "x 200, y 7|8"},
        {"/mirror z 3", 1, "", "x 200, y 7|8, z 3"},
        {"/mirror", 1, "Mirror planes: x 200, y 7|8, z 3", "x 200, y 7|8, z 3"},
        {"/mirror x 201", 1, "through 201", "x 201, y 7|8, z 3"},
        {"/mirror y off", 1, "The y plane removed", "x 201, z 3"},
        {"/mirror off", 1, "Every mirror plane removed", "none"},
    };
    for (const Case& c : steps) {
        SCOPED_TRACE(c.line);
        EXPECT_NE(Run(c.line, c.ok).find(c.answer), std::string::npos);
        EXPECT_EQ(DescribeMirrorPlanes(ShipMirrorPlanes(ship())), c.planes);
    }
    EXPECT_TRUE(editor.History.Undo.empty()) << "planes are no edit of the blocks";
}

// One placement with one, two and three planes makes 2, 4 and 8 blocks, each placement one edit
// that one undo takes back whole; removal is mirrored the same way.
TEST_F(MirrorCommandTest, PlacementAndRemovalAreMirroredAsOneEdit) {
    struct Case {
        const char* planes;
        Cell cell;
        int blocks;
    };
    const std::vector<Case> cases = {
        {"/mirror x 200", {198, C, 198}, 2},
        {"/mirror z 200 even", {198, C, 198}, 4},
        {"/mirror y 203", {198, C, 198}, 8},
        {"/mirror off", {198, C, 198}, 1},
    };
    // y 203 mirrors the floor's row y = C into y = 206 and C + 1 into 205: the copies float.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planes);
        Run(c.planes);
        const std::string cell =
            std::to_string(c.cell[0]) + " " + std::to_string(c.cell[1]) + " " + std::to_string(c.cell[2]);
        const size_t edits = editor.History.Undo.size();
        Run("/place " + cell + " Steel id:10");
        EXPECT_EQ(Blocks(), c.blocks);
        EXPECT_EQ(editor.History.Undo.size(), edits + 1) << "the block and its copies are one edit";
        EXPECT_EQ(editor.History.Undo.back().Cells.size(), static_cast<size_t>(c.blocks));
        Run("/undo");
        EXPECT_EQ(Blocks(), 0);
        Run("/redo");
        EXPECT_EQ(Blocks(), c.blocks);
        Run("/remove " + cell);
        EXPECT_EQ(Blocks(), 0);
        Run("/undo");
        EXPECT_EQ(Blocks(), c.blocks);
        Run("/undo");
        EXPECT_EQ(Blocks(), 0);
    }
}

// A player with planes of its own (each player on a server): /mirror sets and lists those,
// /place, /remove and /paste mirror by them alone, and the ship's planes and their file stay as
// they were.
TEST_F(MirrorCommandTest, APlayersOwnPlanesLeaveTheShipsPlanesAndFileAlone) {
    ship()->FileName = "shared";
    ASSERT_EQ(SetShipMirrorPlanes(ship(), Planes({{0, 200, 0}})), 1);
    const std::string file = ReadFile("saves/shared.mirror");
    MirrorPlanes own;
    context.Planes = &own;
    EXPECT_EQ(Run("/mirror"), "No mirror planes");
    EXPECT_NE(Run("/mirror z 200 even").find("mirror planes: z 200|201"), std::string::npos);
    EXPECT_EQ(own, Planes({{2, 200, 1}}));
    // Only the own z plane: (198, C, 198) and (198, C, 203), never the ship's x image at 202.
    Run("/place 198 200 198 Steel id:10");
    EXPECT_EQ(Blocks(), 2);
    EXPECT_EQ(ComponentIdAt(ship(), {198, C, 203}), Lamp);
    EXPECT_FALSE(ShipTest(202, C, 198, ship()));
    Run("/remove 198 200 203");
    EXPECT_EQ(Blocks(), 0) << "the removal is mirrored too";
    Run("/undo");
    EXPECT_EQ(Blocks(), 2);
    // A paste of one lamp at (197, C, 197) gets its own z image at (197, C, 204).
    Run("/pos1 198 200 198");
    Run("/pos2 198 200 198");
    Run("/copy");
    Run("/paste 197 200 197");
    EXPECT_EQ(ComponentIdAt(ship(), {197, C, 204}), Lamp);
    EXPECT_FALSE(ShipTest(203, C, 197, ship()));
    EXPECT_EQ(Blocks(), 4);
    Run("/mirror off");
    EXPECT_EQ(own, MirrorPlanes{});
    EXPECT_EQ(ShipMirrorPlanes(ship()), Planes({{0, 200, 0}}));
    EXPECT_EQ(ReadFile("saves/shared.mirror"), file);
}

// Planes kept in no file (a server's ship on a client): they are the ship's planes for every
// reader, and setting them never writes beside the ship's save.
TEST_F(MirrorFileTest, UnfiledPlanesAreNeverWrittenBesideTheSave) {
    tiny::FixtureShip shown;
    shown.ship.FileName = "server copy";
    WriteFile("saves/server copy.mirror", "mirror planes 1\ny 9 odd\n");
    SetUnfiledMirrorPlanes(&shown.ship, Planes({{0, 50, 1}}));
    EXPECT_EQ(ShownMirrorPlanes(&shown.ship), Planes({{0, 50, 1}}));
    EXPECT_EQ(ShipMirrorPlanes(&shown.ship), Planes({{0, 50, 1}})) << "the file beside is not read";
    EXPECT_EQ(SetShipMirrorPlanes(&shown.ship, Planes({{2, 7, 0}})), 1);
    EXPECT_EQ(SaveShipMirror(&shown.ship), 1);
    EXPECT_EQ(ReadFile("saves/server copy.mirror"), "mirror planes 1\ny 9 odd\n");
}

// A copy whose cell is taken is skipped; the block itself still goes in. The copy of a block
// the rules turn towards its support is the mirror image of the block.
TEST_F(MirrorCommandTest, CopiesAreSkippedWhereTheyCannotGoAndMirrorTheOriginal) {
    Run("/mirror x 200");
    ASSERT_EQ(ShipPut(BlockOf(Plating), 202, C, 198, ship()), 1);
    EXPECT_NE(Run("/place 198 200 198 Steel id:10").find("1 mirror image skipped"), std::string::npos);
    EXPECT_EQ(ComponentIdAt(ship(), {198, C, 198}), Lamp);
    EXPECT_EQ(ComponentIdAt(ship(), {202, C, 198}), Plating);
    // Placed against the side of a block: the block faces it, the copy faces the mirrored support.
    ASSERT_EQ(ShipPut(BlockOf(Plating), 197, C + 2, 196, ship()), 1);
    ASSERT_EQ(ShipPut(BlockOf(Plating), 203, C + 2, 196, ship()), 1);
    Run("/place 198 202 196 Steel id:10 4");
    const Block original = At({198, C + 2, 196}), copy = At({202, C + 2, 196});
    ASSERT_EQ(ComponentIdAt(ship(), {202, C + 2, 196}), Lamp);
    uint8_t r = static_cast<uint8_t>(original.Rotation), s = static_cast<uint8_t>(original.Spin);
    MirrorOrientationAxes(1, original.Component, &r, &s);
    EXPECT_EQ(copy.Rotation, r);
    EXPECT_EQ(copy.Spin, s);
    EXPECT_EQ(original.Rotation, 6) << "it faces the block at -x";
    EXPECT_EQ(copy.Rotation, 4) << "its copy faces the block at +x";
    // The errors of /place and /remove.
    EXPECT_NE(Run("/place 198 202 196 Steel id:10", 0).find("already holds"), std::string::npos);
    EXPECT_NE(Run("/place 198 206 196 Steel id:10", 0).find("No block beside"), std::string::npos);
    EXPECT_NE(Run("/place 199 203 196 Steel id:10 4", 0).find("through face 4"), std::string::npos);
    EXPECT_NE(Run("/place 199 202 196 Steel id:10 7", 0).find("FACE must be"), std::string::npos);
    EXPECT_NE(Run("/remove 199 206 196", 0).find("holds no block"), std::string::npos);
    context.Hand = nullptr;
    EXPECT_NE(Run("/place 198 201 198 Steel id:10", 0).find("not available"), std::string::npos);
}

// An object of several blocks is copied as the mirror image of its box; a copy the player's body
// would fill is skipped.
TEST_F(MirrorCommandTest, ObjectsAreCopiedAsTheirMirroredBoxAndThePlayerIsKeptOut) {
    constexpr uint16_t Door = 120; // one wide, two high: its first part on top
    Run("/mirror x 200");
    Run("/mirror y 203 even"); // between 203 and 204
    EXPECT_NE(Run("/place 198 200 200 Steel id:120").find("3 mirrored copies"), std::string::npos);
    for (int x : {198, 202})
        for (int y : {200, 206}) {
            SCOPED_TRACE(std::to_string(x) + " " + std::to_string(y));
            // Each copy fills the image of the door's box, y..y + 1, its parts unturned.
            EXPECT_EQ(ComponentIdAt(ship(), {x, y + 1, 200}), Door);
            EXPECT_EQ(ComponentIdAt(ship(), {x, y, 200}), Door + 1);
        }
    EXPECT_EQ(Blocks(), 8);
    Run("/undo");
    EXPECT_EQ(Blocks(), 0);

    HandAction action;
    action.Held = BlockOf(Lamp);
    action.Held.Rotation = 0;
    action.Cell[0] = 198;
    action.Cell[1] = action.Cell[2] = 200;
    action.Target[0] = 198;
    action.Target[1] = 199;
    action.Target[2] = 200;
    action.Player[0] = 202.5f;
    action.Player[1] = action.Player[2] = 200.5f;
    action.CellInPlayer = [](const uint16_t cell[3]) { return cell[0] == 202 && cell[1] == 200; };
    MirrorOutcome outcome;
    EXPECT_EQ(MirroredHandAction(action, Planes({{0, 200, 0}}), ship(), &outcome), 1);
    EXPECT_EQ(outcome.Copies, 0);
    EXPECT_EQ(outcome.Skipped, 1);
    EXPECT_EQ(Blocks(), 1) << "the block itself went in";
    action.Cell[0] = 202;
    action.Target[0] = 202;
    EXPECT_EQ(MirroredHandAction(action, Planes({{0, 200, 0}}), ship(), &outcome), 0)
        << "nothing goes into the player";
}

// The rules that read the neighbours keep their own choice at a copy; the others mirror the block.
TEST(MirrorPlanes, WhichRulesReadTheNeighbours) {
    edit_test::LoadNamedCatalogue();
    auto automatic = [](uint16_t id) {
        Block b = BlockOf(id);
        b.Rotation = 0;
        return b;
    };
    EXPECT_TRUE(PlacementFollowsNeighbours(automatic(20))) << "wire";
    EXPECT_TRUE(PlacementFollowsNeighbours(automatic(40))) << "pipe";
    EXPECT_TRUE(PlacementFollowsNeighbours(automatic(120))) << "door";
    EXPECT_TRUE(PlacementFollowsNeighbours(automatic(251))) << "plating corner, automatic";
    EXPECT_FALSE(PlacementFollowsNeighbours(BlockOf(251))) << "plating corner, turned by hand";
    EXPECT_FALSE(PlacementFollowsNeighbours(automatic(10))) << "lamp: faces its support";
    EXPECT_FALSE(PlacementFollowsNeighbours(automatic(2))) << "plating";
    edit_test::ReleaseNamedCatalogue();
}

// A wire run laid up to an odd plane and onto it connects on both sides: every wire of the run
// and of its mirror image is a straight piece along x.
TEST_F(MirrorCommandTest, AWireRunAcrossAnOddPlaneConnectsOnBothSides) {
    Run("/mirror x 200");
    for (int x : {197, 198, 199, 200})
        Run("/place " + std::to_string(x) + " 200 200 Steel id:20 2");
    for (int x = 198; x <= 202; x++) {
        SCOPED_TRACE(x);
        const uint16_t id = ComponentIdAt(ship(), {x, C, 200});
        EXPECT_GE(id, 20);
        EXPECT_LE(id, 22) << "a straight wire";
        EXPECT_EQ(At({x, C, 200}).Rotation, 4) << "along x";
    }
    // The two ends are the same end piece.
    EXPECT_EQ(ComponentIdAt(ship(), {197, C, 200}), ComponentIdAt(ship(), {203, C, 200}));
    EXPECT_EQ(At({197, C, 200}).Rotation, At({203, C, 200}).Rotation);
    EXPECT_EQ(ComponentIdAt(ship(), {197, C, 200}), 23);
    EXPECT_EQ(Blocks(), 7);
}

// A paste is mirrored too: the pasted blocks and their copies are one edit.
TEST_F(MirrorCommandTest, PasteIsMirrored) {
    ASSERT_EQ(ShipPut(BlockOf(Lamp, 1, 4, 0), 196, C, 196, ship()), 1);
    Run("/pos1 196 200 196");
    Run("/pos2 196 200 196");
    Run("/copy");
    Run("/mirror x 200 even");
    Run("/mirror z 200");
    EXPECT_NE(Run("/paste 197 200 197").find("3 mirrored copies"), std::string::npos);
    for (Cell c : std::vector<Cell>{{197, C, 197}, {204, C, 197}, {197, C, 203}, {204, C, 203}})
        EXPECT_EQ(ComponentIdAt(ship(), c), Lamp) << c[0] << " " << c[2];
    EXPECT_EQ(At({204, C, 197}).Rotation, 6) << "facing +x mirrored along x faces -x";
    Run("/undo");
    EXPECT_EQ(Blocks(), 1);
}

} // namespace
