// Heat engine: the start-up check for the melted, boiled and solidified components, and the
// temperature pass that leaves block temperatures alone.
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "heat/heat.h"
#include "ship/world.h"

namespace {

class HeatTest : public DataTest {
  protected:
    void SetUp() override {
        DataTest::SetUp();
        WriteGraphic("dot", FullVoxels);
    }
    // Loads a components file holding the given ids, in order.
    void LoadIds(const std::vector<int>& ids) {
        std::string file;
        for (int id : ids)
            file += std::to_string(id) + " 0 0 0 0 0 0 dot k 0 - 0 G\n";
        WriteFile(ComponentsFileName, file);
        ReleaseComponents();
        ASSERT_EQ(InitializeComponentsArray(), 1);
    }
};

struct HeatCase {
    const char* name;
    std::vector<int> ids;
    int found;
};

TEST_F(HeatTest, AllThreePhaseComponentsMustBeInTheTable) {
    const std::vector<HeatCase> cases = {
        {"all three", {1, 800, 850, 900}, 1},
        {"first line, any order", {900, 1, 850, 800}, 1},
        {"repeated", {800, 800, 850, 900, 900}, 1},
        {"without 850", {1, 800, 900}, 0},
        {"without 800", {850, 900}, 0},
        {"without 900", {800, 850, 2}, 0},
        {"empty table", {}, 0},
    };
    for (const HeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadIds(c.ids);
        EXPECT_EQ(InitializeHeatEngine(), c.found);
    }
}

TEST_F(HeatTest, OnlyEntriesBelowTheCountAreSearched) {
    LoadIds({800, 850, 900});
    EXPECT_EQ(InitializeHeatEngine(), 1);
    QuorvaneOptions.ComponentCount = 3; // 900 stands at index 3
    EXPECT_EQ(InitializeHeatEngine(), 0);
    QuorvaneOptions.ComponentCount = 0;
    EXPECT_EQ(InitializeHeatEngine(), 0);
}

TEST_F(HeatTest, IndexZeroCountsAsNotFound) {
    LoadIds({850, 900});
    ComponentsArray[0].id = 800;
    EXPECT_EQ(InitializeHeatEngine(), 0);
    ComponentsArray[0].id = 0;
}

TEST_F(HeatTest, TemperaturePassLeavesBlockTemperaturesAlone) {
    LoadIds({800, 850, 900});
    // The ship's storage lives as long as the process, as a ship does in the game.
    static Ship ship;
    InitializeShip(&ship, 0);
    ASSERT_NE(InitializeShipMegaChunk(&ship), nullptr);
    Chunk* chunk = AllocateShipPath(5000, 5000, 5000, &ship);
    ASSERT_NE(chunk, nullptr);
    // 200 degrees, and a block far above the first material's melting point.
    const uint16_t temperatures[] = {800, 6000 * 4};
    CellPath path = ShipCellPath(5000, 5000, 5000);
    for (int i = 0; i < 2; i++) {
        Block& block = chunk->Blocks[path.Block + i];
        block.Kind = KindIntact;
        block.Component = 1;
        block.Material = 1;
        block.Temperature = temperatures[i];
    }
    for (int pass = 0; pass < 100; pass++)
        CalculateTemperatureChanges();
    for (int i = 0; i < 2; i++) {
        Block out{};
        ASSERT_EQ(ShipGet(&out, static_cast<uint16_t>(5000 + i), 5000, 5000, &ship), ShipGetFound);
        EXPECT_EQ(out.Temperature, temperatures[i]);
        EXPECT_EQ(out.Component, 1);
    }
}

} // namespace
