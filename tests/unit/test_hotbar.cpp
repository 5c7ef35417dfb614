// The hotbar: choosing a slot stores the held block in the slot left and takes the chosen one into
// the hand; filling writes the current slot; the kept file reads back what was written, and a
// missing file gives the defaults silently, a broken one (or a slot the catalogues do not describe)
// the defaults with a warning that names what was wrong. The open groups go by name. The model of one block has the
// block's outer voxels, centred, opaque before translucent, in the cache's colours (or all opaque
// in the material's colour when asked for solid colours).
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "player/hotbar.h"
#include "render/blockmodel.h"
#include "testutil.h"

namespace {

using namespace tiny;

Block Held(uint16_t material, uint16_t component, uint8_t rotation, uint8_t spin) {
    Block b{};
    b.Kind = KindIntact;
    b.Material = material;
    b.Component = component;
    b.Rotation = rotation;
    b.Spin = spin;
    return b;
}

void ExpectSlot(const HotbarSlot& slot, uint16_t material, uint16_t component, uint8_t rotation,
                uint8_t spin) {
    EXPECT_EQ(slot.Material, material);
    EXPECT_EQ(slot.Component, component);
    EXPECT_EQ(slot.Rotation, rotation);
    EXPECT_EQ(slot.Spin, spin);
}

class HotbarTest : public TempDirTest {
  protected:
    Catalogue catalogue_;
};

TEST_F(HotbarTest, ChoosingStoresTheHeldBlockAndTakesTheChosenOne) {
    Hotbar bar;
    Block held = Held(Heavy, Full, 0, 0);
    // Slot 1 gets a turned Foam half block by the wheel and a pick; slot 5 is still the default.
    held = Held(Foam, Half, 4, 2);
    FillCurrentSlot(&bar, held);
    ExpectSlot(bar.Slots[0], Foam, Half, 4, 2);
    ASSERT_TRUE(ChooseHotbarSlot(&bar, 4, &held));
    EXPECT_EQ(bar.Current, 4);
    EXPECT_EQ(held.Material, HotbarDefaultMaterial);
    EXPECT_EQ(held.Component, HotbarDefaultComponent);
    EXPECT_EQ(held.Rotation, 0);
    EXPECT_EQ(held.Kind, KindIntact);
    // An automatic-rotation block keeps no spin.
    held = Held(Heavy, Full, 0, 3);
    ASSERT_TRUE(ChooseHotbarSlot(&bar, 0, &held));
    ExpectSlot(bar.Slots[4], Heavy, Full, 0, 0);
    EXPECT_EQ(held.Material, Foam);
    EXPECT_EQ(held.Component, Half);
    EXPECT_EQ(held.Rotation, 4);
    EXPECT_EQ(held.Spin, 2);
    // Choosing the current slot again keeps the block in hand.
    ASSERT_TRUE(ChooseHotbarSlot(&bar, 0, &held));
    EXPECT_EQ(held.Material, Foam);
    for (int outside : {-1, 9, 100}) {
        const Block before = held;
        EXPECT_FALSE(ChooseHotbarSlot(&bar, outside, &held)) << outside;
        EXPECT_EQ(bar.Current, 0);
        EXPECT_EQ(held.Material, before.Material);
        EXPECT_EQ(held.Component, before.Component);
    }
}

TEST_F(HotbarTest, TheKeptFileReadsBackWhatWasWritten) {
    Hotbar bar;
    bar.Slots[0] = HotbarSlot{Foam, Half, 6, 3};
    bar.Slots[8] = HotbarSlot{Weightless, Empty, 0, 0};
    bar.Current = 8;
    bar.OpenComponentGroups = {"Common", "Space Stuff"};
    bar.OpenMaterialGroups = {"Metals"};
    ASSERT_TRUE(SaveHotbar(bar, "hotbar"));
    EXPECT_FALSE(std::filesystem::exists("hotbar.tmp"));
    Hotbar read;
    std::string warning;
    ASSERT_TRUE(LoadHotbar(&read, "hotbar", &warning)) << warning;
    EXPECT_EQ(warning, "");
    EXPECT_EQ(HotbarText(read), HotbarText(bar));
    EXPECT_EQ(read.Current, 8);
    ExpectSlot(read.Slots[0], Foam, Half, 6, 3);
    EXPECT_EQ(read.OpenComponentGroups, bar.OpenComponentGroups);
    EXPECT_EQ(read.OpenMaterialGroups, bar.OpenMaterialGroups);
}

TEST_F(HotbarTest, AFileThatCannotBeWrittenKeepsTheOldOne) {
    Hotbar bar;
    bar.Current = 3;
    ASSERT_TRUE(SaveHotbar(bar, "hotbar"));
    const std::string kept = ReadFile("hotbar");
    bar.Current = 5;
    // The temporary file's place is taken by a folder: the write fails and the old file stays.
    std::filesystem::create_directory("hotbar.tmp");
    EXPECT_FALSE(SaveHotbar(bar, "hotbar"));
    EXPECT_EQ(ReadFile("hotbar"), kept);
}

TEST_F(HotbarTest, AMissingFileGivesTheDefaultsAndABrokenOneAWarning) {
    const std::string H = "QuorvaneShip hotbar 1\n";
    struct Case {
        const char* name;
        bool file;        // false: no file at all
        std::string text; // the file's text
        bool whole;
        const char* warning;     // a part of the warning
        int current;             // 0..8
        HotbarSlot slot1, slot2; // the first two slots read
    };
    const HotbarSlot def{};
    const HotbarSlot foam{Foam, Half, 2, 1};
    const Case cases[] = {
        {"missing", false, "", true, "", 0, def, def},
        {"a folder in its place", true, "", false, "the slots start empty", 0, def, def},
        {"empty", true, "", false, "is not a hotbar file", 0, def, def},
        {"other header", true, "QuorvaneShip hotbar 2\ncurrent 2\n", false, "is not a hotbar file", 0, def,
         def},
        {"good", true, H + "current 2\nslot 2 3 2 2 1\n", true, "", 1, def, foam},
        {"slot past 9", true, H + "current 2\nslot 10 3 2 2 1\nslot 2 3 2 2 1\n", false, "line 3 is broken",
         1, def, foam},
        {"rotation past 6", true, H + "slot 1 3 2 7 0\n", false, "line 2 is broken", 0, def, def},
        {"spin past 3", true, H + "slot 1 3 2 2 4\n", false, "line 2 is broken", 0, def, def},
        {"a field missing", true, H + "slot 1 3 2 2\n", false, "line 2 is broken", 0, def, def},
        {"a field too many", true, H + "slot 1 3 2 2 1 1\n", false, "line 2 is broken", 0, def, def},
        {"not a number", true, H + "slot 1 3x 2 2 1\nslot 2 3 2 2 1\n", false, "line 2 is broken", 0, def,
         foam},
        {"unknown material", true, H + "slot 1 4 2 0 0\n", false, "no such material or component, slot 1", 0,
         def, def},
        {"unknown component", true, H + "slot 1 3 9 0 0\n", false, "no such material or component", 0, def,
         def},
        {"current past 9", true, H + "current 10\nslot 2 3 2 2 1\n", false, "line 2 is broken", 0, def, foam},
        {"current 0", true, H + "current 0\n", false, "line 2 is broken", 0, def, def},
        {"unknown key", true, H + "colour 3\ncurrent 3\n", false, "line 2 is broken", 2, def, def},
        {"group without a name", true, H + "component-group\n", false, "line 2 is broken", 0, def, def},
        {"windows line ends", true, H + "current 2\r\nslot 2 3 2 2 1\r\n", true, "", 1, def, foam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("hotbar");
        if (std::string(c.name) == "a folder in its place")
            std::filesystem::create_directory("hotbar");
        else if (c.file)
            WriteFile("hotbar", c.text);
        Hotbar bar;
        bar.Current = 7;
        bar.Slots[0] = HotbarSlot{Heavy, Empty, 1, 1};
        std::string warning;
        EXPECT_EQ(LoadHotbar(&bar, "hotbar", &warning), c.whole);
        EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
        EXPECT_EQ(c.whole, warning.empty()) << warning;
        EXPECT_EQ(bar.Current, c.current);
        ExpectSlot(bar.Slots[0], c.slot1.Material, c.slot1.Component, c.slot1.Rotation, c.slot1.Spin);
        ExpectSlot(bar.Slots[1], c.slot2.Material, c.slot2.Component, c.slot2.Rotation, c.slot2.Spin);
        for (int i = 2; i < HotbarSlots; i++)
            ExpectSlot(bar.Slots[i], def.Material, def.Component, 0, 0);
    }
}

TEST_F(HotbarTest, GroupsOpenByName) {
    BlockGroup groups[3] = {};
    char debug[] = "debug", common[] = "Common", space[] = "Space Stuff";
    groups[0].name = debug;
    groups[1].name = common;
    groups[2].name = space;
    groups[0].expanded = 1;
    OpenNamedGroups(groups, 3, {"Space Stuff", "Common", "Gone"});
    EXPECT_EQ(groups[0].expanded & 1, 0);
    EXPECT_EQ(groups[1].expanded & 1, 1);
    EXPECT_EQ(groups[2].expanded & 1, 1);
    EXPECT_EQ(OpenGroupNames(groups, 3), (std::vector<std::string>{"Common", "Space Stuff"}));
    OpenNamedGroups(groups, 3, {});
    EXPECT_TRUE(OpenGroupNames(groups, 3).empty());
    EXPECT_TRUE(OpenGroupNames(nullptr, 0).empty());
}

TEST_F(HotbarTest, ABlockModelHoldsTheBlocksVoxelsCentred) {
    // The half block turned: its voxels are the model's, in the cell the orientation gives.
    for (uint8_t rotation : {0, 1, 3, 5}) {
        SCOPED_TRACE(rotation);
        BlockModel model;
        ASSERT_TRUE(BuildBlockModel(Heavy, Half, rotation, 1, &model));
        EXPECT_EQ(model.Count(), 2048);
        EXPECT_EQ(model.Opaque, 2048);
        ASSERT_EQ(model.Locations.size(), 4u * 2048);
        float low[3] = {1, 1, 1}, high[3] = {-1, -1, -1};
        for (int i = 0; i < model.Count(); i++)
            for (int a = 0; a < 3; a++) {
                low[a] = std::min(low[a], model.Locations[4 * i + a]);
                high[a] = std::max(high[a], model.Locations[4 * i + a]);
            }
        // Half the block along one axis, the whole along the two others; the centre at 0.
        int halves = 0;
        for (int a = 0; a < 3; a++) {
            EXPECT_FLOAT_EQ(std::max(-low[a], high[a]), 7.5f / 16);
            if (low[a] > -0.01f || high[a] < 0.01f) halves++;
        }
        EXPECT_EQ(halves, 1);
        // The component's own grey, fully lit, opaque.
        EXPECT_EQ(model.Colors[3], 255);
        EXPECT_GT(model.Colors[0], 40);
        EXPECT_LE(model.Colors[0], 60);
    }
    // A see-through material's block: only its surface voxels (1352 of a full cube), translucent
    // and darkened as the game draws glass; solid, the same voxels opaque in the material's colour.
    free(ComponentsArray[Empty].graphic);
    TestCatalogue::SetComponent(
        Empty, Empty, 100,
        [](int, int, int) {
            return GraphicVoxel{0, 0, 255, 254, 0};
        },
        Culling::Real);
    TestCatalogue::SetMaterial(Foam, Foam, 30, 100, 200, 250, 100);
    BlockModel glass, solid;
    ASSERT_TRUE(BuildBlockModel(Foam, Empty, 0, 0, &glass));
    ASSERT_TRUE(BuildBlockModel(Foam, Empty, 0, 0, &solid, true));
    EXPECT_EQ(glass.Count(), 1352);
    EXPECT_EQ(glass.Opaque, 0);
    EXPECT_LT(glass.Colors[3], 255);
    EXPECT_LE(glass.Colors[2], 250 / 5);
    EXPECT_EQ(solid.Count(), 1352);
    EXPECT_EQ(solid.Opaque, 1352);
    EXPECT_EQ(solid.Colors[3], 255);
    EXPECT_GE(solid.Colors[2], 250 * 9 / 10 - 1);
    EXPECT_NE(&CachedBlockModel(Foam, Empty, 0, 0, true), &CachedBlockModel(Foam, Empty, 0, 0, false));

    BlockModel none;
    EXPECT_FALSE(BuildBlockModel(MaterialEnd, Full, 0, 0, &none));
    EXPECT_EQ(none.Count(), 0);
    EXPECT_FALSE(BuildBlockModel(Heavy, ComponentEnd, 0, 0, &none));
    EXPECT_FALSE(BuildBlockModel(Heavy, Full, 7, 0, &none));
    EXPECT_EQ(none.Count(), 0);
}

} // namespace
