// Ships outside the game: pictures drawn by the picture renderer, MagicaVoxel and glTF files
// written by the real shiptool and read back by readers that are not ours (assimp, gltfpack, and
// a second .vox reader below written from the format's published description), and imports. The
// fixture ships are built with the game's own catalogues and models (config/ of the source tree)
// and are small enough to reason about: a 3 x 1 x 1 bar of three materials under a lamp, a lamp
// lighting its neighbour beside a block out of its reach, and a 300-block rod that needs two
// MagicaVoxel models.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "export/vox.h"
#include "persistence/tightsave.h"
#include "picture/png.h"
#include "picture/shippicture.h"
#include "ship/put.h"
#include "ship/world.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t Steel = 1, Copper = 4, Glass = 6, Green = 18;

// Result of one Shiptool call. The status is the exit code, or -1 when the shell itself did not
// exit normally.
struct ToolRun {
    int status;
    std::string out, err;
};

// The second .vox reader: chunks as the format describes them, models placed by the translations
// of the scene graph's transforms. Gives every voxel's scene position with its RGBA colour.
struct IndependentVox {
    // Set only when at least one XYZI chunk was read; a file with a bad header leaves it false and
    // the rest empty.
    bool ok = false;
    std::vector<std::tuple<int, int, int>> sizes;
    // Keyed by position in the file's own axes, Z up. Two voxels at one place share an entry, so
    // the size counts distinct places.
    std::map<std::tuple<int, int, int>, uint32_t> voxels;
};

// Walks the chunks once, collecting sizes, voxels, colours and graph nodes, and works out
// positions only afterwards, because the nodes that place a model are separate chunks from its
// voxels.
IndependentVox ReadIndependently(const std::string& bytes) {
    IndependentVox result;
    // Reads little-endian by starting at the highest byte: 96 00 00 00 gives 0x96 = 150. The cast
    // to uint8_t keeps bytes of 0x80 and above from being sign-extended.
    auto u32 = [&bytes](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; i--)
            v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    // 20 bytes are the magic and version (8) plus MAIN's chunk header (12).
    if (bytes.size() < 20 || bytes.compare(0, 4, "VOX ") != 0 || bytes.compare(8, 4, "MAIN") != 0)
        return result;
    std::vector<std::vector<std::array<uint8_t, 4>>> models;
    std::vector<uint32_t> palette(256, 0);
    std::map<uint32_t, std::pair<uint32_t, std::array<int, 3>>> transforms; // node: child, translation
    std::map<uint32_t, uint32_t> shapes;                                    // node: model
    // MAIN's header starts at byte 8, so its content length is at 12. The children follow that
    // content; with a length of 0 the first one starts at byte 20.
    size_t at = 20 + u32(12);
    while (at + 12 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t n = u32(at + 4);
        // The chunk header is the id, the content length and the children length, 4 bytes each.
        const size_t body = at + 12;
        // Sizes and voxel lists pair up by order: the m-th SIZE belongs to the m-th XYZI.
        if (id == "SIZE") result.sizes.emplace_back(u32(body), u32(body + 4), u32(body + 8));
        if (id == "XYZI") {
            models.emplace_back();
            for (uint32_t i = 0; i < u32(body); i++)
                models.back().push_back({static_cast<uint8_t>(bytes[body + 4 + 4 * i]),
                                         static_cast<uint8_t>(bytes[body + 5 + 4 * i]),
                                         static_cast<uint8_t>(bytes[body + 6 + 4 * i]),
                                         static_cast<uint8_t>(bytes[body + 7 + 4 * i])});
        }
        // Stored colour 0 belongs to colour index 1, hence the shift by one. Index 0 keeps the
        // value 0.
        if (id == "RGBA")
            for (int i = 0; i < 255; i++)
                palette[i + 1] = u32(body + 4 * i);
        // The fields after the node id have no fixed offset, since the attributes vary in length,
        // so p steps through them.
        if (id == "nTRN") {
            size_t p = body + 4;
            const uint32_t attributes = u32(p);
            p += 4;
            // An attribute is a key and a value, both strings with a 4-byte length in front, so
            // there are twice as many strings to skip as attributes.
            for (uint32_t i = 0; i < 2 * attributes; i++)
                p += 4 + u32(p);
            const uint32_t child = u32(p);
            // The frame count is passed over, so the entries read next are those of the first
            // frame.
            p += 16; // child, reserved, layer, frame count
            std::array<int, 3> t = {0, 0, 0};
            const uint32_t entries = u32(p);
            p += 4;
            for (uint32_t i = 0; i < entries; i++) {
                const std::string key = bytes.substr(p + 4, u32(p));
                p += 4 + u32(p);
                const std::string value = bytes.substr(p + 4, u32(p));
                p += 4 + u32(p);
                // Other keys, a rotation among them, are skipped. A transform without a
                // translation keeps 0 0 0.
                if (key == "_t") std::sscanf(value.c_str(), "%d %d %d", &t[0], &t[1], &t[2]);
            }
            transforms[u32(body)] = {child, t};
        }
        // Offset 12 is past the node id, an attribute count of zero and the model count. It finds
        // the model id only in a shape without attributes.
        if (id == "nSHP") shapes[u32(body)] = u32(body + 12);
        // Steps over the children as well as the content, so chunks nested below this level are
        // not visited.
        at = body + n + u32(at + 8);
    }
    // Without a graph every model lies at the origin; with one, at its transform minus half its size.
    std::vector<std::array<int, 3>> offsets(models.size(), {0, 0, 0});
    // Only a transform directly above a shape places a model. Translations further up the graph
    // are not added, so the positions hold when those are zero.
    for (const auto& [node, entry] : transforms)
        if (shapes.count(entry.first)) {
            const uint32_t m = shapes[entry.first];
            const auto [sx, sy, sz] = result.sizes.at(m);
            // The translation names the model's centre, and the half size is rounded down: a size
            // of 3 at translation 1 starts at 1 - 1 = 0 and covers 0 to 2.
            offsets.at(m) = {entry.second[0] - sx / 2, entry.second[1] - sy / 2, entry.second[2] - sz / 2};
        }
    for (size_t m = 0; m < models.size(); m++)
        for (const auto& v : models[m])
            result.voxels[{offsets[m][0] + v[0], offsets[m][1] + v[1], offsets[m][2] + v[2]}] = palette[v[3]];
    result.ok = !models.empty();
    return result;
}

// Packs red into the lowest byte, the same order in which ReadIndependently reads a palette entry,
// so the two compare directly. Opacity is widened before the shift because 128 or more shifted by
// 24 does not fit a signed int.
uint32_t MaterialRgba(uint16_t index) {
    const Material& m = MaterialsArray[index];
    return m.red | m.green << 8 | m.blue << 16 | static_cast<uint32_t>(m.opacity) << 24;
}

// Fixture that owns the ships and the loaded catalogues. Tests use relative paths, which the
// fixture and the shiptool process resolve against the same working directory.
class ShipFilesTest : public TempDirTest {
  protected:
    // The base class comes first because the config link is created relative to the current
    // directory. The catalogues load before the search for component indices, and a failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directory_symlink(fs::path(QUORVANE_SOURCE_DIR) / "config", "config");
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        ASSERT_TRUE(InitializeMaterialsArray());
        ASSERT_TRUE(InitializeComponentsArray());
        // Blocks store the index into ComponentsArray, not the catalogue id, so the ids 2 and 10
        // are looked up once. Starting at 1 leaves 0 free to mean not found.
        for (int i = 1; i < QuorvaneOptions.ComponentCount; i++) {
            if (ComponentsArray[i].id == 2) plating_ = static_cast<uint16_t>(i);
            if (ComponentsArray[i].id == 10) lamp_ = static_cast<uint16_t>(i);
        }
        ASSERT_NE(plating_, 0);
        ASSERT_NE(lamp_, 0);
    }

    // Undoes SetUp in reverse: the ships go while the catalogues are still loaded, then the
    // catalogues, then the base class.
    void TearDown() override {
        for (Ship& s : ships_)
            FreeShip(&s);
        ReleaseComponents();
        ReleaseMaterials();
        TempDirTest::TearDown();
    }

    // The returned pointer stays owned by the fixture, and callers must not free it. It remains
    // valid when more ships are added, because a deque does not move its elements when it grows at
    // the end.
    Ship* NewShip(const char* name) {
        ships_.emplace_back();
        Ship* ship = &ships_.back();
        InitializeShip(ship, 0);
        EXPECT_NE(InitializeShipMegaChunk(ship), nullptr);
        ship->Name = name;
        return ship;
    }

    // ASSERT in a helper returns only from the helper: after a failed put the test is marked as
    // failed, but its body runs on.
    void Put(Ship* ship, uint16_t material, uint16_t component, int x, int y, int z) {
        Block b{};
        b.Kind = KindIntact;
        b.Rotation = 2;
        b.Material = material;
        b.Component = component;
        ASSERT_TRUE(ShipPutNoNetwork(b, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                     static_cast<uint16_t>(z), ship));
    }

    // The bar: steel, copper and green plating along +x, a white lamp above its middle.
    Ship* Bar(bool glass = false) {
        Ship* s = NewShip("Bar");
        Put(s, Steel, plating_, 5000, 5000, 5000);
        Put(s, Copper, plating_, 5001, 5000, 5000);
        Put(s, glass ? Glass : Green, plating_, 5002, 5000, 5000);
        Put(s, Steel, lamp_, 5001, 5001, 5000);
        return s;
    }

    void Save(Ship* ship, const char* path) { ASSERT_TRUE(QuorvaneShipSaveTightInternal(path, ship)); }

    // Runs the tool through the shell and waits for it. Arguments are passed unquoted, so names
    // must hold no spaces. Input comes from /dev/null so that the tool can't wait for the
    // terminal, and each run overwrites out.txt and err.txt.
    ToolRun Shiptool(const std::string& arguments) {
        const std::string command =
            std::string(QUORVANE_BINARY_DIR) + "/shiptool " + arguments + " > out.txt 2> err.txt < /dev/null";
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not an exit code, so it has to be unpacked before
        // comparing.
        return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile("out.txt"),
                       ReadFile("err.txt")};
    }

    // A value of the tool's "key: value" output, or -1.
    static long Value(const std::string& out, const std::string& key) {
        std::smatch m;
        // The key must begin a line, so a longer key that ends in the same word does not match.
        // That makes the number the second group.
        if (!std::regex_search(out, m, std::regex("(^|\n)" + key + ": ([0-9]+)"))) return -1;
        return std::stol(m[2]);
    }

    // A deque rather than a vector, since NewShip hands out pointers to the elements.
    std::deque<Ship> ships_;
    uint16_t plating_ = 0, lamp_ = 0;
};

// Keeps a picture for a person to look at, in the build tree's tests/shipfiles-artefacts/.
void KeepPicture(const Picture& picture, const std::string& name) {
    // Lies in the build tree instead of the test's own directory, so that the pictures outlast the
    // test.
    const fs::path folder = fs::path(QUORVANE_BINARY_DIR) / "tests" / "shipfiles-artefacts";
    fs::create_directories(folder);
    EXPECT_TRUE(WritePicturePng((folder / name).c_str(), picture));
}

// Rows are stored one after another with 4 bytes a pixel: in a picture 300 wide, x = 2, y = 1
// starts at byte (300 + 2) * 4 = 1208. The pointer is good as long as the picture's data is left
// alone.
const uint8_t* PixelAt(const Picture& p, int x, int y) {
    return &p.Rgba[(static_cast<size_t>(y) * p.Width + x) * 4];
}

// The box of pixels that differ from the top-left corner: x0, y0, x1, y1 (inclusive).
std::array<int, 4> Covered(const Picture& p) {
    // Starts inside out, so the first differing pixel sets all four sides. A picture of one colour
    // returns this box unchanged, with its right side left of its left one.
    std::array<int, 4> box = {p.Width, p.Height, -1, -1};
    // The corner stands for the background, so the ship must not reach it.
    const uint8_t* bg = PixelAt(p, 0, 0);
    for (int y = 0; y < p.Height; y++)
        for (int x = 0; x < p.Width; x++) {
            const uint8_t* c = PixelAt(p, x, y);
            if (c[0] == bg[0] && c[1] == bg[1] && c[2] == bg[2] && c[3] == bg[3]) continue;
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
    return box;
}

// Pixel positions are worked out from the covered box rather than fixed, so the checks do not
// depend on the margin the renderer leaves.
TEST_F(ShipFilesTest, PicturesShowTheMaterialsWhereTheLampLightsThem) {
    Ship* bar = Bar();
    ShipPictureSettings front;
    front.View = PictureView::Front;
    front.Width = 300;
    front.Height = 200;
    Picture picture;
    ShipPictureReport report{};
    DrawShipPicture(bar, front, &picture, &report);
    KeepPicture(picture, "bar-front.png");
    EXPECT_EQ(report.Blocks, 4u);
    // No detail was asked for; a ship this small is expected to be drawn with voxel detail.
    EXPECT_FALSE(report.BlockDetail);
    // The bar is three blocks wide and two high with the lamp: fitted, it spans most of the width.
    const auto box = Covered(picture);
    const int width = box[2] - box[0] + 1, height = box[3] - box[1] + 1;
    EXPECT_GT(width, 250);
    EXPECT_NEAR(static_cast<double>(width) / height, 1.5, 0.1);
    // The bottom row's three blocks, each sampled in the middle of its front face.
    const int y = box[1] + 3 * height / 4;
    // Samples at 1/6, 3/6 and 5/6 of the width: for a width of 270 that is 45, 135 and 225 pixels
    // in. Three quarters of the way down is the middle of the lower of the two rows.
    auto sample = [&](int third) {
        const int x = box[0] + width * (2 * third + 1) / 6;
        const uint8_t* c = PixelAt(picture, x, y);
        return std::array<int, 3>{c[0], c[1], c[2]};
    };
    const auto steel = sample(0), copper = sample(1), green = sample(2);
    // Channels are compared with each other, not with the catalogue's colours, because light and
    // shade change the brightness.
    EXPECT_LT(std::abs(steel[0] - steel[2]), 30) << "steel is grey";
    EXPECT_GT(copper[0], copper[2] + 40) << "copper is red over blue";
    EXPECT_GT(green[1], green[0] + 25) << "the green block is green";
    // A black picture would pass the grey check too, so brightness is asked for separately.
    EXPECT_GT(steel[1], 60) << "the lamp lights the bar";

    // The same picture from any thread count, and its outline for the other views.
    ShipPictureSettings threaded = front;
    threaded.Threads = 4;
    Picture again;
    DrawShipPicture(bar, threaded, &again);
    // Byte for byte, so how the work is split between threads may not change a single pixel.
    EXPECT_EQ(again.Rgba, picture.Rgba);
    // From above, the lamp lies within the bar's outline, giving 3 by 1. From the side the bar is
    // 1 wide and 2 high, from the back 3 by 2.
    struct ViewCase {
        PictureView view;
        double aspect; // covered width over height
    } views[] = {{PictureView::Top, 3.0}, {PictureView::Left, 0.5}, {PictureView::Back, 1.5}};
    for (const ViewCase& v : views) {
        ShipPictureSettings s = front;
        s.View = v.view;
        // A square picture, so that the measured proportions come from the ship and not from the
        // frame.
        s.Width = s.Height = 240;
        Picture p;
        DrawShipPicture(bar, s, &p);
        KeepPicture(p, "bar-view-" + std::to_string(static_cast<int>(v.view)) + ".png");
        const auto b = Covered(p);
        EXPECT_NEAR(static_cast<double>(b[2] - b[0] + 1) / (b[3] - b[1] + 1), v.aspect, 0.15)
            << static_cast<int>(v.view);
    }
    ShipPictureSettings clear = front;
    clear.TransparentBackground = true;
    Picture transparent;
    DrawShipPicture(bar, clear, &transparent);
    EXPECT_EQ(PixelAt(transparent, 0, 0)[3], 0);
    // The position was measured in the first picture. It is valid here because view and size are
    // the same, and it hits the middle of the steel block.
    EXPECT_EQ(PixelAt(transparent, box[0] + width / 6, y)[3], 255);
    // With glass for the green block, the lamp shows through it (kept to look at).
    Picture glass;
    DrawShipPicture(Bar(true), ShipPictureSettings{}, &glass);
    KeepPicture(glass, "bar-glass-iso.png");
}

TEST_F(ShipFilesTest, ALampLightsItsNeighboursAndStarlightTheRest) {
    Ship* s = NewShip("Lamp");
    Put(s, Steel, lamp_, 5000, 5000, 5000);
    Put(s, Steel, plating_, 5001, 5000, 5000);
    Put(s, Steel, plating_, 5030, 5000, 5000); // beyond the lamp's reach of 16 blocks
    for (PictureDetail detail : {PictureDetail::Voxel, PictureDetail::Block}) {
        ShipPictureSettings settings;
        settings.View = PictureView::Front;
        settings.Width = 620;
        settings.Height = 60;
        settings.Detail = detail;
        Picture p;
        DrawShipPicture(s, settings, &p);
        KeepPicture(p, detail == PictureDetail::Voxel ? "lamp-voxel.png" : "lamp-block.png");
        const auto box = Covered(p);
        // The covered width runs from x = 5000 to 5030, which is 31 blocks with both ends counted,
        // most of them empty.
        const double perBlock = (box[2] - box[0] + 1) / 31.0;
        const int y = (box[1] + box[3]) / 2;
        // One and a half blocks from the left is the middle of the lit neighbour, half a block
        // from the right the middle of the far one. At 20 pixels a block these are 30 and 10
        // pixels in.
        const uint8_t* near = PixelAt(p, box[0] + static_cast<int>(1.5 * perBlock), y);
        const uint8_t* far = PixelAt(p, box[2] - static_cast<int>(0.5 * perBlock), y);
        // Unlit, steel shows the starlight alone: 10 % of white on black, times the face's shade.
        const int starlit = static_cast<int>(StarlightLift(0, PictureStarlight()) * 0.7 + 0.5);
        // With a starlight of 0.1, black is lifted to 25.5; times 0.7 and rounded that is 18, so
        // 15 to 21 passes.
        EXPECT_NEAR(far[1], starlit, 3);
        EXPECT_GT(near[1], 3 * far[1]);
    }
    // The lift fills a share of the distance to white: black gains 0.1 * 255, while white has
    // nothing left to gain and stays at 255.
    EXPECT_FLOAT_EQ(StarlightLift(0, 0.1f), 25.5f);
    EXPECT_FLOAT_EQ(StarlightLift(255, 0.3f), 255.0f);
}

TEST_F(ShipFilesTest, RenderDrawsAPngAndRefusesBadArguments) {
    Save(Bar(), "bar.sts");
    ToolRun run = Shiptool("render bar.sts bar.png --size 320 240 --view iso --detail block");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Value(run.out, "blocks"), 4);
    EXPECT_NE(run.out.find("detail: block"), std::string::npos);
    // A PNG file starts with one non-text byte before these three letters.
    EXPECT_EQ(ReadFile("bar.png").substr(1, 3), "PNG");
    // Status 2 is for arguments the tool can't accept. The last case expects it although no x.vox
    // was made, so the bad component is reported ahead of the missing file.
    for (const char* bad : {"render bar.sts x.png --size 0 10", "render bar.sts x.png --view sideways",
                            "render bar.sts x.png --detail fine", "render bar.sts", "export bar.sts x.obj",
                            "import x.vox y.sts --component zero"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Shiptool(bad).status, 2);
    }
    // The arguments are well formed here and the file is missing, which has to give 1 and not 2.
    EXPECT_EQ(Shiptool("render missing.sts x.png").status, 1);
}

TEST_F(ShipFilesTest, VoxAtBlockDetailReadsBackTheSameCellsAndMaterials) {
    Save(Bar(true), "bar.sts");
    ToolRun run = Shiptool("export bar.sts bar.vox");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Value(run.out, "models"), 1);
    // Our x is MagicaVoxel's X, our y its Z (up), our z its -Y.
    IndependentVox vox = ReadIndependently(ReadFile("bar.vox"));
    ASSERT_TRUE(vox.ok);
    // The lamp at our y + 1 appears at Z = 1. Its colour is plain steel, because only the material
    // is expected in the file, not the component.
    const std::map<std::tuple<int, int, int>, uint32_t> expected = {{{0, 0, 0}, MaterialRgba(Steel)},
                                                                    {{1, 0, 0}, MaterialRgba(Copper)},
                                                                    {{2, 0, 0}, MaterialRgba(Glass)},
                                                                    {{1, 0, 1}, MaterialRgba(Steel)}};
    EXPECT_EQ(vox.voxels, expected);

    // The .vox file can't tell the lamp from plating, so all imported blocks are to get the
    // component with catalogue id 2, which is plating_.
    ToolRun imported = Shiptool("import bar.vox back.sts --name Again --component 2");
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(Value(imported.out, "blocks"), 4);
    // Left without a name, so that the one checked below must come from the loaded file.
    Ship* back = NewShip("");
    ASSERT_TRUE(QuorvaneShipLoadTight(back, "back.sts", 1, 0));
    EXPECT_EQ(back->Name, "Again");
    std::map<std::tuple<int, int, int>, uint16_t> cells;
    // Starts above the coordinates expected, near 5000, so that the first cell lowers all three.
    int low[3] = {10000, 10000, 10000};
    ForEachOccupiedCell(back, [&](const Chunk& chunk, int i, int x, int y, int z) {
        cells[{x, y, z}] = chunk.Blocks[i].Material;
        EXPECT_EQ(chunk.Blocks[i].Component, plating_);
        low[0] = std::min(low[0], x), low[1] = std::min(low[1], y), low[2] = std::min(low[2], z);
    });
    const std::map<std::tuple<int, int, int>, uint16_t> original = {
        {{0, 0, 0}, Steel}, {{1, 0, 0}, Copper}, {{2, 0, 0}, Glass}, {{1, 1, 0}, Steel}};
    // The import may shift the ship as a whole, so cells are compared relative to their lowest
    // corner: a steel block at 5000 and a copper one at 5001 become 0 and 1.
    std::map<std::tuple<int, int, int>, uint16_t> relative;
    for (const auto& [cell, material] : cells)
        relative[{std::get<0>(cell) - low[0], std::get<1>(cell) - low[1], std::get<2>(cell) - low[2]}] =
            material;
    EXPECT_EQ(relative, original);
    EXPECT_NEAR(low[0], 5000, 2);
}

TEST_F(ShipFilesTest, VoxOfALongShipPlacesTwoModelsAndVoxelDetailPlacesEveryModelVoxel) {
    Ship* rod = NewShip("Rod");
    // 300 blocks exceed the 256 a model can hold along one side. The alternating materials would
    // show the second model being placed one block off.
    for (int x = 0; x < 300; x++)
        Put(rod, x % 2 ? Copper : Steel, plating_, 4900 + x, 5000, 5000);
    Save(rod, "rod.sts");
    ToolRun run = Shiptool("export rod.sts rod.vox --detail block");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Value(run.out, "models"), 2);
    IndependentVox vox = ReadIndependently(ReadFile("rod.vox"));
    // Overlapping models would leave fewer places than blocks. It must hold before the loop, whose
    // lookups add an entry of 0 for a missing place.
    ASSERT_EQ(vox.voxels.size(), 300u);
    for (int x = 0; x < 300; x++)
        EXPECT_EQ(vox.voxels[std::make_tuple(x, 0, 0)], MaterialRgba(x % 2 ? Copper : Steel)) << x;
    ToolRun imported = Shiptool("import rod.vox rod-back.sts");
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(Value(imported.out, "blocks"), 300);

    // Voxel detail: one block's model in place, 16 voxels to the block, every filled model voxel.
    Ship* one = NewShip("One");
    Put(one, Copper, plating_, 5000, 5000, 5000);
    Save(one, "one.sts");
    ToolRun voxels = Shiptool("export one.sts one.vox --detail voxel");
    ASSERT_EQ(voxels.status, 0) << voxels.err;
    IndependentVox detailed = ReadIndependently(ReadFile("one.vox"));
    ASSERT_EQ(detailed.sizes.size(), 1u);
    EXPECT_EQ(detailed.sizes[0], std::make_tuple(16, 16, 16));
    int filled = 0;
    // Alpha 0 and 1 both count as empty, so only values from 2 up are expected in the file.
    for (int i = 0; i < GraphicVoxelCount; i++)
        filled += ComponentsArray[plating_].graphic[i].alpha > 1;
    EXPECT_EQ(detailed.voxels.size(), static_cast<size_t>(filled));
    EXPECT_EQ(Value(voxels.out, "voxels"), filled);
}

TEST_F(ShipFilesTest, GltfIsReadByAssimpWithOurCountsAndAcceptedByGltfpack) {
    Save(Bar(true), "bar.sts");
    struct Case {
        const char* file;
        const char* detail;
        long triangles; // -1: not worked out by hand
    } cases[] = {
        // Block detail: no two faces of one colour meet, so none merge. The steel block shows 5
        // faces, the copper one 4 (the steel block and the lamp hide two, the glass hides none),
        // the glass 5 (the copper hides one) and the lamp 5.
        {"bar.glb", "block", 2 * 19},
        {"bar.gltf", "block", 2 * 19},
        {"bar-voxels.glb", "voxel", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ToolRun run = Shiptool(std::string("export bar.sts ") + c.file + " --detail " + c.detail);
        ASSERT_EQ(run.status, 0) << run.err;
        const long vertices = Value(run.out, "vertices"), triangles = Value(run.out, "triangles");
        // 19 visible faces of two triangles each give 38. For the voxel case the tool's figure is
        // checked only against assimp's.
        if (c.triangles >= 0) {
            EXPECT_EQ(triangles, c.triangles);
        }
        // The -r asks for a raw import, so that assimp's own processing does not change the counts
        // before they are compared.
        const std::string info = std::string("assimp info ") + c.file + " -r > assimp.txt 2>&1";
        ASSERT_EQ(std::system(info.c_str()), 0) << ReadFile("assimp.txt");
        const std::string text = ReadFile("assimp.txt");
        // The key has to follow a line break directly. A figure that is not found gives -1, which
        // matches none of the expected counts.
        auto figure = [&text](const char* key) {
            std::smatch m;
            return std::regex_search(text, m, std::regex(std::string("\n") + key + ":\\s+([0-9]+)"))
                       ? std::stol(m[1])
                       : -1;
        };
        EXPECT_EQ(figure("Meshes"), 2) << "opaque and see-through primitives";
        EXPECT_EQ(figure("Vertices"), vertices);
        EXPECT_EQ(figure("Faces"), triangles);
        const std::string pack = std::string("gltfpack -i ") + c.file + " -o packed.glb > pack.txt 2>&1";
        EXPECT_EQ(std::system(pack.c_str()), 0) << ReadFile("pack.txt");
        EXPECT_GT(fs::file_size("packed.glb"), 0u);
        // Otherwise the size check of the next case could pass on this case's file.
        fs::remove("packed.glb");
    }
}

TEST_F(ShipFilesTest, HostileVoxFilesGiveAClearErrorOrAWarning) {
    // The reverse of the reader's u32: lowest byte first, so 150 becomes 96 00 00 00.
    auto u32 = [](uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; i++)
            s += static_cast<char>((v >> (8 * i)) & 0xff);
        return s;
    };
    auto chunk = [&](const std::string& id, const std::string& content) {
        return id + u32(static_cast<uint32_t>(content.size())) + u32(0) + content;
    };
    // MAIN has no content of its own, and the given chunks count as its children, so the file is
    // 20 bytes longer than they are.
    auto file = [&](const std::string& children) {
        return "VOX " + u32(150) + "MAIN" + u32(0) + u32(static_cast<uint32_t>(children.size())) + children;
    };
    const std::string size2 = chunk("SIZE", u32(2) + u32(2) + u32(2));
    // A scene graph that places its one model 2^40 times: each group holds the next transform twice.
    std::string doubling;
    // Level k is transform 2k above group 2k + 1, which lists transform 2k + 2 twice. Each level
    // doubles the paths while the file grows by just two chunks.
    for (uint32_t k = 0; k < 40; k++) {
        doubling +=
            chunk("nTRN", u32(2 * k) + u32(0) + u32(2 * k + 1) + u32(0xffffffffu) + u32(0) + u32(1) + u32(0));
        doubling += chunk("nGRP", u32(2 * k + 1) + u32(0) + u32(2) + u32(2 * k + 2) + u32(2 * k + 2));
    }
    // Transform 80 is what the last group points to. It leads to shape 81, which shows model 0 and
    // ends the chain.
    doubling += chunk("nTRN", u32(80) + u32(0) + u32(81) + u32(0xffffffffu) + u32(0) + u32(1) + u32(0));
    doubling += chunk("nSHP", u32(81) + u32(0) + u32(1) + u32(0) + u32(0));
    // One voxel at 1 1 1, inside the 2 x 2 x 2 model. The explicit length matters for similar
    // strings below that hold zero bytes, where a plain literal would end early.
    const std::string oneVoxel = chunk("XYZI", u32(1) + std::string("\x01\x01\x01\x07", 4));
    // The truncated case keeps 40 of 44 bytes, so its SIZE chunk announces 12 bytes and has 8. The
    // short XYZI chunk counts 1000 voxels and has bytes for 2. Files that can still be used expect
    // status 0 with a warning.
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        const char* message;
    } cases[] = {
        {"not vox", "PNG whatever", 1, "not a MagicaVoxel file"},
        {"size over 256", file(chunk("SIZE", u32(257) + u32(1) + u32(1)) + oneVoxel), 1, "model size"},
        {"chunk past the end", file(size2).substr(0, 40), 1, "past the end"},
        {"more voxels than the chunk", file(size2 + chunk("XYZI", u32(1000) + std::string(8, '\x01'))), 1,
         "fewer voxels than it counts"},
        {"no models", file(chunk("RGBA", std::string(1024, '\x10'))), 1, "no models"},
        {"unknown chunk", file(chunk("ZZZZ", "abc") + size2 + oneVoxel), 0, "unknown chunk ZZZZ skipped"},
        {"a scene too large",
         file(size2 + chunk("XYZI", u32(1) + std::string("\x01\x01\x01\x07", 4)) + doubling), 0,
         "the scene graph is too large"},
        {"voxel outside",
         file(size2 + chunk("XYZI", u32(2) + std::string("\x01\x01\x01\x07\x09\x00\x00\x07", 8))), 0,
         "1 voxels outside their model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("in.vox", c.bytes);
        ToolRun run = Shiptool("import in.vox out.sts");
        EXPECT_EQ(run.status, c.status) << run.err;
        // Both streams are searched, so the test does not fix whether a message goes to the output
        // or to the errors.
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
        VoxFile parsed;
        std::string why;
        std::vector<std::string> warnings;
        // The same bytes go straight to the parser, which must agree with the tool: 1 where the
        // import succeeds, even with warnings, and 0 where it fails.
        EXPECT_EQ(ParseVox(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &parsed, &why,
                           &warnings),
                  c.status == 0 ? 1 : 0);
    }
}

TEST(VoxRotation, PackedRotationsAreTheCubesTurns) {
    // 4 = rows (1 0 0), (0 1 0), (0 0 1): the identity; a byte with both rows on one axis is none.
    int m[3][3];
    // In binary 4 is 01 00: the low two bits put the first row on column 0, the next two put the
    // second on column 1, and no sign bit is set.
    ASSERT_TRUE(VoxDecodeRotation(4, m));
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(m[r][c], r == c);
    EXPECT_FALSE(VoxDecodeRotation(0, m));
    int valid = 0;
    // Seven bits cover two columns and three signs. Of the 16 column pairs only 3 * 2 = 6 name two
    // different columns from 0 to 2, each with 8 sign choices.
    for (int b = 0; b < 128; b++)
        valid += VoxDecodeRotation(static_cast<uint8_t>(b), m);
    EXPECT_EQ(valid, 48); // 6 permutations x 8 sign choices
}

} // namespace
