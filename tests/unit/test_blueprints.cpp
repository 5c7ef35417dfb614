// Blueprints: a copied piece of ship kept on disk and read back into the clipboard the same (its
// offsets, materials, components and orientations), stored around cell 5000 with its name
// inside; /bp refuses hostile and taken names and an empty clipboard, lists, and deletes to the
// trash; a loaded blueprint pastes like a copy.
#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "edit/blueprints.h"
#include "edit/commands.h"
#include "edit/editor.h"
#include "edit_helpers.h"
#include "persistence/tightsave.h"
#include "ship/put.h"

namespace fs = std::filesystem;

namespace {

using edit_test::BlockOf;

constexpr uint16_t Plating = 2, Lamp = 10;

class BlueprintTest : public edit_test::CommandTest {
  protected:
    // The four blocks span x 100 to 101, y 100 to 101 and z 100 to 102, which gives the 4 blocks
    // and the 2 x 2 x 3 reported later. The cell (100, 100, 101) stays empty, so the box has gaps
    // as well as blocks.
    void SetUp() override {
        CommandTest::SetUp();
        // An L of plating turned two ways, and a lamp on it.
        ASSERT_EQ(ShipPut(BlockOf(Plating, 1, 2, 1), 100, 100, 100, ship()), 1);
        ASSERT_EQ(ShipPut(BlockOf(Plating, 1, 4, 3), 101, 100, 100, ship()), 1);
        ASSERT_EQ(ShipPut(BlockOf(Plating, 1, 0, 2), 100, 100, 102, ship()), 1);
        ASSERT_EQ(ShipPut(BlockOf(Lamp, 1), 100, 101, 100, ship()), 1);
    }
    // Flattens a clipboard into sorted tuples, so that two clipboards compare equal whatever order
    // their cells are listed in. Just the offsets and the four block fields named here take part
    // in the comparison.
    static std::vector<std::tuple<int, int, int, uint16_t, uint16_t, int, int>> Cells(const Clipboard& clip) {
        std::vector<std::tuple<int, int, int, uint16_t, uint16_t, int, int>> cells;
        for (const ClipboardCell& c : clip.Cells)
            cells.emplace_back(c.DX, c.DY, c.DZ, c.Block.Material, c.Block.Component, c.Block.Rotation,
                               c.Block.Spin);
        std::sort(cells.begin(), cells.end());
        return cells;
    }
};

TEST_F(BlueprintTest, SaveAndLoadKeepEveryBlockAndItsOrientation) {
    // Both corners belong to the selection: without the layer at z = 102 or the column at x = 101
    // the copy would hold fewer than 4 cells.
    Run("/pos1 100 100 100");
    Run("/pos2 101 101 102");
    Run("/copy");
    const auto copied = Cells(editor.Copied);
    ASSERT_EQ(copied.size(), 4u);
    // The 0 goes with a command that must be refused. Comparing find with 0 asks that the reply
    // begins with the text, since a missing text yields npos.
    EXPECT_EQ(Run("/bp save Floor Piece", 0).find("Too many arguments"), 0u) << "one word";
    EXPECT_EQ(Run("/bp save Floor"), "Saved the clipboard as blueprint Floor (4 blocks)");
    ASSERT_TRUE(fs::exists("blueprints/Floor.sts"));

    // On disk: the name inside, the origin at 5000.
    tiny::FixtureShip stored;
    TightLoadReport report{};
    // Reads the file straight into a separate ship, so what was saved is checked without relying
    // on /bp load.
    ASSERT_EQ(QuorvaneShipLoadTight(&stored.ship, "blueprints/Floor.sts", TightLoadBlocks, 0, &report), 1);
    EXPECT_FALSE(TightLoadDamaged(report));
    EXPECT_EQ(stored.ship.Name, "Floor");
    EXPECT_EQ(report.BlocksLoaded, 4u);
    // A stored cell is 5000 plus the offset: the lamp, one above the origin, lies at y = 5001, and
    // the plating copied from z = 102 lies at z = 5002.
    EXPECT_TRUE(ShipTest(5000, 5000, 5000, &stored.ship));
    EXPECT_TRUE(ShipTest(5000, 5001, 5000, &stored.ship));
    EXPECT_TRUE(ShipTest(5000, 5000, 5002, &stored.ship));

    // Emptied first, so the cells compared below can come from the file alone and not from the
    // earlier /copy.
    editor.Copied = Clipboard{};
    EXPECT_EQ(Run("/bp load Floor"),
              "Loaded blueprint Floor into the clipboard: 4 blocks, 2 x 2 x 3; /paste places it");
    EXPECT_TRUE(editor.Copied.Filled);
    EXPECT_EQ(Cells(editor.Copied), copied);
    // It pastes as a copy does.
    Run("/paste 200 100 100");
    for (const auto& [dx, dy, dz, material, component, rotation, spin] : copied) {
        Block b{};
        // Each offset counts from the paste position: the plating copied from x = 101 has DX 1 and
        // must stand at x = 201.
        ASSERT_EQ(ShipGet(&b, static_cast<uint16_t>(200 + dx), static_cast<uint16_t>(100 + dy),
                          static_cast<uint16_t>(100 + dz), ship()),
                  ShipGetFound);
        EXPECT_EQ(
            std::make_tuple(b.Material, b.Component, static_cast<int>(b.Rotation), static_cast<int>(b.Spin)),
            std::make_tuple(material, component, rotation, spin));
    }
}

TEST_F(BlueprintTest, RefusalsListingAndTheTrash) {
    // Must run before the first /copy, while the clipboard still holds nothing.
    EXPECT_EQ(Run("/bp save Empty", 0), "The clipboard is empty: copy blocks first");
    // Fills the clipboard with two blocks, so that the refusals below are due to the names and not
    // to an empty clipboard.
    Run("/pos1 100 100 100");
    Run("/pos2 100 101 100");
    Run("/copy");
    for (const char* bad : {"/bp save ../escape", "/bp save .hidden", "/bp save a\\b",
                            "/bp save xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})
        Run(bad, 0);
    // The folder may be missing or present but empty. The exists test has to come first, because
    // is_empty throws on a missing path.
    EXPECT_FALSE(fs::exists("blueprints") && !fs::is_empty("blueprints")) << "nothing written for a bad name";
    EXPECT_EQ(Run("/bp save", 0), "Give the blueprint's NAME; usage: /bp save|load|delete NAME");
    EXPECT_EQ(Run("/bp frob x", 0).find("Expected one of save|load|list|delete"), 0u);
    EXPECT_EQ(Run("/bp list"), "No blueprints in blueprints/");
    Run("/bp save Mast");
    EXPECT_EQ(Run("/bp save Mast", 0), "A blueprint named Mast already exists");
    Run("/bp save Spar");
    const std::string list = Run("/bp list");
    EXPECT_EQ(list.rfind("2 blueprints:", 0), 0u) << list;
    EXPECT_NE(list.find(" Mast"), std::string::npos);
    EXPECT_NE(list.find(" Spar"), std::string::npos);
    EXPECT_EQ(Run("/bp load Nothing", 0), "There is no blueprint named Nothing");
    EXPECT_EQ(Run("/bp load ../saves/Default", 0), "There is no blueprint named ../saves/Default");
    // A damaged blueprint leaves the clipboard as it was.
    WriteFile("blueprints/Broken.sts", "not a blueprint");
    // The two cells of the column copied above; a failed load must not replace or clear them.
    const size_t held = editor.Copied.Cells.size();
    EXPECT_EQ(Run("/bp load Broken", 0).rfind("The blueprint Broken does not load cleanly", 0), 0u);
    EXPECT_EQ(editor.Copied.Cells.size(), held);
    EXPECT_EQ(Run("/bp delete Mast"), "Moved blueprint Mast to blueprints/trash/Mast.sts");
    EXPECT_FALSE(fs::exists("blueprints/Mast.sts"));
    EXPECT_TRUE(fs::exists("blueprints/trash/Mast.sts"));
    // The copy in the trash does not count as a blueprint of that name.
    EXPECT_EQ(Run("/bp delete Mast", 0), "There is no blueprint named Mast");
}

// A clipboard that reaches more than 5000 cells from its origin does not fit a blueprint.
TEST_F(BlueprintTest, AClipboardTooWideIsRefused) {
    // The clipboard is filled by hand. With the origin stored at 5000, an offset of -5001 would
    // land on -1, outside the coordinates, while -5000 would still reach 0. One such cell refuses
    // the whole clipboard, although the other cell fits.
    editor.Copied.Filled = true;
    editor.Copied.Cells = {ClipboardCell{0, 0, 0, EditBlockOf(BlockOf(Plating))},
                            ClipboardCell{-5001, 0, 0, EditBlockOf(BlockOf(Plating))}};
    EXPECT_EQ(Run("/bp save Wide", 0), "The clipboard reaches more than 5000 cells from its origin");
    EXPECT_FALSE(fs::exists("blueprints/Wide.sts"));
}

} // namespace
