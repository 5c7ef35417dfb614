// Components catalogue: reading config/text/components with each line's model (fields, group
// lists, overlay codes, the rock index, offsets outside the table, broken lines, missing models,
// the table limit) and the selection-screen groups without variants.
#include <cstring>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "core/util.h"

namespace {

// Alpha 255 makes this single voxel opaque, while the 100 used by HalfVoxels makes its voxels
// translucent; every other voxel is 0 and counts as empty.
uint32_t OneVoxel(int x, int y, int z) {
    return x == 3 && y == 4 && z == 5 ? Bgra(1, 2, 3, 255) : 0;
}
// The lower half of the cube: 2048 voxels, translucent.
uint32_t HalfVoxels(int, int, int z) {
    return z < 8 ? Bgra(1, 2, 3, 100) : 0;
}

class ComponentsTest : public DataTest {
  protected:
    // The base set-up must run first, and the three models must exist before a test calls
    // LoadComponents, because each components line names a model that is read along with it.
    // AllocateComponents leaves a table ready to be filled; tests that go through
    // InitializeComponentsArray release it first.
    void SetUp() override {
        DataTest::SetUp();
        WriteGraphic("cube", FullVoxels);
        WriteGraphic("dot", OneVoxel);
        WriteGraphic("half", HalfVoxels);
        AllocateComponents();
    }
};

// A complete line has thirteen items: id, three extra values, red, green and blue light, model
// name, kind, variant offset, extra text, overlay offset and the group list.
const char* const GoodLine = "7 0 0 0 0 0 0 dot plating 0 - 0 Hull\n";

// Names come back in table order, so comparing the result also checks the order in which groups
// were created.
std::vector<std::string> GroupNames() {
    std::vector<std::string> names;
    for (uint16_t g = 0; g < NumberOfComponentGroups; g++)
        names.push_back(GroupedComponents[g].name);
    return names;
}

std::vector<uint16_t> Members(const char* groupName) {
    for (uint16_t g = 0; g < NumberOfComponentGroups; g++) {
        const BlockGroup& group = GroupedComponents[g];
        if (strcmp(group.name, groupName) == 0) return {group.members, group.members + group.count};
    }
    // A missing group fails the test here without stopping it. Without this, the empty list
    // returned below would look the same as a group that exists but has no members.
    ADD_FAILURE() << "no group " << groupName;
    return {};
}

// The result 10 is nine components plus the terminator, the entry with id 0 at index 10. Entries
// are addressed by their position in the file, not by id: entry 9 has id 900.
TEST_F(ComponentsTest, ReadsEveryFieldAndTheModelOfEachLine) {
    CopyDataFixture("components", ComponentsFileName);
    ASSERT_EQ(LoadComponents(), 10);

    const Component& plate = ComponentsArray[1];
    EXPECT_EQ(plate.id, 1);
    EXPECT_EQ(plate.extra1, -5);
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(plate.extra2, 70000 & 0xFFFF);
    EXPECT_EQ(plate.extra3, 3);
    EXPECT_STREQ(plate.kind, "plating");
    EXPECT_STREQ(plate.extraText, "none");
    EXPECT_STREQ(plate.groups[0], "Hull");
    EXPECT_STREQ(plate.groups[1], "Common");
    EXPECT_EQ(plate.fillPercent, 100);
    EXPECT_EQ(plate.opaqueCount, 4096);
    EXPECT_EQ(plate.translucentCount, 0);
    // The surface of a full 16x16x16 cube is the whole minus its 14x14x14 inside: 4096 - 2744 =
    // 1352.
    EXPECT_EQ(plate.surfaceOpaqueCount, 1352);
    EXPECT_EQ(plate.surfaceTranslucentCount, 0);
    EXPECT_EQ(plate.graphic[0].red, 30);
    EXPECT_EQ(plate.culledGraphic[0].alpha, 255);
    // Loading the components file sets no names, which is why the grouping test below fills them
    // in by hand.
    EXPECT_EQ(plate.name, nullptr);

    const Component& lamp = ComponentsArray[2];
    EXPECT_EQ(lamp.lightRed, 255);
    EXPECT_EQ(lamp.lightGreen, 200);
    EXPECT_EQ(lamp.lightBlue, 100);
    EXPECT_STREQ(lamp.groups[0], "Lights");
    EXPECT_STREQ(lamp.groups[1], ""); // no bar: no second group
    EXPECT_EQ(lamp.fillPercent, 1);
    EXPECT_EQ(lamp.surfaceOpaqueCount, 1);

    EXPECT_EQ(QuorvaneOptions.RockComponentIndex, 3);

    const Component& engine = ComponentsArray[4];
    // 2048 of 4096 voxels are filled, and translucent ones count towards the percentage just as
    // opaque ones do.
    EXPECT_EQ(engine.fillPercent, 50);
    EXPECT_EQ(engine.translucentCount, 2048);
    EXPECT_EQ(engine.overlayOffset, 1);
    EXPECT_EQ(engine.overlayCode, 17);
    // Offsets are relative to the entry that holds them: -1 from entry 5 and -2 from entry 6 both
    // lead to entry 4, the base of these variants.
    EXPECT_EQ(ComponentsArray[5].variantOffset, -1);
    EXPECT_EQ(ComponentsArray[6].variantOffset, -2);
    EXPECT_EQ(ComponentsArray[6].overlayOffset, -2);
    EXPECT_EQ(ComponentsArray[6].overlayCode, 17);
    // 255 is the code of an entry without an overlay; an overlay offset that is reset to 0 gets it
    // too.
    EXPECT_EQ(plate.overlayCode, 255);
    EXPECT_EQ(ComponentsArray[9].id, 900);
    EXPECT_EQ(ComponentsArray[10].id, 0);
    EXPECT_EQ(Log().find("WARN"), std::string::npos) << Log();
}

TEST_F(ComponentsTest, AGraphicOnlyLoadKeepsEverythingButTheCulledModels) {
    CopyDataFixture("components", ComponentsFileName);
    ASSERT_EQ(LoadComponents(), 10);
    // This copies the structs only, terminator included. After ReleaseComponents the plain fields
    // can still be compared, but the pointers inside must not be followed.
    std::vector<Component> drawn(ComponentsArray, ComponentsArray + 11);
    std::vector<std::vector<uint8_t>> graphics;
    for (int i = 1; i < 10; i++) {
        // The voxel bytes are copied out now because the release below frees the models they live
        // in.
        const auto* bytes = reinterpret_cast<const uint8_t*>(ComponentsArray[i].graphic);
        graphics.emplace_back(bytes, bytes + GraphicVoxelCount * sizeof(GraphicVoxel));
    }
    // The copies keep the fields (their pointers are freed here); the table is read again.
    ReleaseComponents();
    AllocateComponents();
    ASSERT_EQ(LoadComponents(ComponentModels::GraphicOnly), 10);
    for (int i = 1; i < 10; i++) {
        SCOPED_TRACE(i);
        const Component& c = ComponentsArray[i];
        // Stops the test before memcmp would read through a null pointer.
        ASSERT_NE(c.graphic, nullptr);
        EXPECT_EQ(c.culledGraphic, nullptr);
        EXPECT_EQ(c.surfaceOpaqueCount, 0);
        EXPECT_EQ(c.surfaceTranslucentCount, 0);
        // The saved models start with entry 1, so entry i is found at i - 1.
        EXPECT_EQ(std::memcmp(c.graphic, graphics[i - 1].data(), graphics[i - 1].size()), 0);
        EXPECT_EQ(c.id, drawn[i].id);
        EXPECT_EQ(c.fillPercent, drawn[i].fillPercent);
        EXPECT_EQ(c.opaqueCount, drawn[i].opaqueCount);
        EXPECT_EQ(c.translucentCount, drawn[i].translucentCount);
        EXPECT_STREQ(c.kind, drawn[i].kind);
        EXPECT_EQ(c.variantOffset, drawn[i].variantOffset);
        EXPECT_EQ(c.overlayCode, drawn[i].overlayCode);
        EXPECT_EQ(c.lightRed, drawn[i].lightRed);
    }
    EXPECT_EQ(ComponentsArray[10].id, 0);
    EXPECT_EQ(QuorvaneOptions.RockComponentIndex, 3);
}

// Numbers too large for their field keep their low bits, while texts too long are cut with a
// warning; neither stops the load. The first line gives 65537 -> 1 in 16 bits, 4294967297 -> 1 in
// 32 bits, and in 8 bits 257 -> 1, -1 -> 255 and 511 -> 255.
TEST_F(ComponentsTest, LowBitsAndGroupListsAreKeptWithinTheirFields) {
    WriteFile(ComponentsFileName, "65537 4294967297 1 1 257 -1 511 dot " + std::string(80, 'k') +
                                      " 383 x -129 A|B|C\n" + "2 0 0 0 0 0 0 dot k 0 x 0 " +
                                      std::string(40, 'g') + "|\n");
    ASSERT_EQ(LoadComponents(), 3);
    const Component& first = ComponentsArray[1];
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.extra1, 1);
    EXPECT_EQ(first.lightRed, 1);
    EXPECT_EQ(first.lightGreen, 255);
    EXPECT_EQ(first.lightBlue, 255);
    EXPECT_EQ(std::string(first.kind), std::string(63, 'k'));
    // 383 is 127 in eight bits; -129 is 127, which points outside the two-entry table.
    EXPECT_EQ(first.variantOffset, 0);
    EXPECT_EQ(first.overlayOffset, 0);
    EXPECT_EQ(first.overlayCode, 255);
    // An entry holds two groups, so the third name, C, is dropped.
    EXPECT_STREQ(first.groups[0], "A");
    EXPECT_STREQ(first.groups[1], "B");
    // The 40-character name is cut to 31, and the bar at the end of the line gives an empty second
    // group.
    EXPECT_EQ(std::string(ComponentsArray[2].groups[0]), std::string(31, 'g'));
    EXPECT_STREQ(ComponentsArray[2].groups[1], "");
    EXPECT_NE(Log().find("WARN: Kind too long in Components file on line 1"), std::string::npos) << Log();
    EXPECT_NE(Log().find("WARN: Group name too long in Components file on line 2"), std::string::npos);
}

TEST_F(ComponentsTest, OffsetsOutsideTheTableAreReportedAndTakenAsZero) {
    // Offsets to entries 1 to 3 are kept (forward ones too); one to index 0 is not.
    WriteFile(ComponentsFileName, "1 0 0 0 0 0 0 dot a 0 - 2 G\n"
                                  "2 0 0 0 0 0 0 dot a -2 - 0 G\n"
                                  "3 0 0 0 0 0 0 dot a -2 - -2 G\n");
    // Entry 1 + 2 = 3 and entry 3 - 2 = 1 are inside the table. Entry 2 - 2 = 0 is not, since
    // components start at index 1, so that offset becomes 0.
    ASSERT_EQ(LoadComponents(), 4);
    EXPECT_EQ(ComponentsArray[1].overlayOffset, 2);
    EXPECT_EQ(ComponentsArray[2].variantOffset, 0);
    EXPECT_EQ(ComponentsArray[3].variantOffset, -2);
    EXPECT_EQ(ComponentsArray[3].overlayOffset, -2);

    ReleaseComponents();
    AllocateComponents();
    InitErrorSystem();
    // With two entries, index 3 is the terminator.
    WriteFile(ComponentsFileName, "1 0 0 0 0 0 0 dot a 0 - 2 G\n"
                                  "# a comment\n"
                                  "2 0 0 0 0 0 0 dot a -2 - 0 G\n");
    // Entry 1 + 2 = 3 was valid in the table above but is the terminator here, so a forward offset
    // can only be judged once the number of entries is known.
    ASSERT_EQ(LoadComponents(), 3);
    EXPECT_EQ(ComponentsArray[1].overlayOffset, 0);
    EXPECT_EQ(ComponentsArray[1].overlayCode, 255);
    EXPECT_EQ(ComponentsArray[2].variantOffset, 0);
    EXPECT_NE(Log().find("WARN: Overlay offset 2 in Components file on line 1 points outside the table"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("WARN: Variant offset -2 in Components file on line 3 points outside the table"),
              std::string::npos);
}

struct BrokenCase {
    const char* name;
    std::string file;
    int line;
};

TEST_F(ComponentsTest, BrokenLineStopsLoadingWithItsLineNumber) {
    const std::vector<BrokenCase> cases = {
        {"twelve items", "1 0 0 0 0 0 0 dot plating 0 - 0\n", 1},
        {"word for the variant offset", std::string("# c\n") + GoodLine + "\n2 0 0 0 0 0 0 dot k v - 0 G\n",
         4},
        {"word for the overlay offset", std::string(GoodLine) + GoodLine + "3 0 0 0 0 0 0 dot k 0 - o G\n",
         3},
        {"id 0 ends the table", "0 0 0 0 0 0 0 dot k 0 - 0 G\n", 1},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        InitErrorSystem();
        ReleaseComponents();
        AllocateComponents();
        WriteFile(ComponentsFileName, c.file);
        // One broken line fails the whole load, even when good lines came before it.
        EXPECT_EQ(LoadComponents(), 0);
        EXPECT_NE(Log().find("info: Error in Components file on line " + std::to_string(c.line) + " \n"),
                  std::string::npos)
            << Log();
    }
}

TEST_F(ComponentsTest, MissingOrUnreadableModelStopsLoading) {
    WriteFile(ComponentsFileName, std::string(GoodLine) + "8 0 0 0 0 0 0 nothing k 0 - 0 G\n");
    EXPECT_EQ(LoadComponents(), 0);
    EXPECT_NE(
        Log().find("*ERR: config/graphics/components/nothing.3mp - Unable to open Component Graphic file"),
        std::string::npos)
        << Log();
    EXPECT_NE(Log().find("*ERR: Couldn't load graphics file"), std::string::npos);

    // A name that does not fit the 96-byte path is refused instead of being cut to another file.
    ReleaseComponents();
    AllocateComponents();
    InitErrorSystem();
    // The directory takes 27 characters and ".3mp" takes 4, so a 64-character name makes 95 plus
    // the closing zero, exactly 96. With 65 characters it no longer fits.
    std::string longName(65, 'n');
    // The model with the 64-character name exists, so shortening the longer name to it would load
    // a model instead of returning 0.
    WriteGraphic(longName.substr(0, 64), OneVoxel);
    WriteFile(ComponentsFileName, "8 0 0 0 0 0 0 " + longName + " k 0 - 0 G\n");
    EXPECT_EQ(LoadComponents(), 0);
    EXPECT_NE(Log().find("Component Graphic file name is too long"), std::string::npos) << Log();

    ReleaseComponents();
    AllocateComponents();
    WriteFile(ComponentsFileName, "8 0 0 0 0 0 0 " + longName.substr(0, 64) + " k 0 - 0 G\n");
    EXPECT_EQ(LoadComponents(), 2);
}

TEST_F(ComponentsTest, StartUpStoresTheCountAndShrinksTheTable) {
    ReleaseComponents();
    CopyDataFixture("components", ComponentsFileName);
    ASSERT_EQ(InitializeComponentsArray(), 1);
    EXPECT_EQ(QuorvaneOptions.ComponentCount, 10);
    // The terminator must survive the shrinking, because the stored count of 10 includes it.
    EXPECT_EQ(ComponentsArray[10].id, 0);

    ReleaseComponents();
    std::filesystem::remove(ComponentsFileName);
    EXPECT_EQ(InitializeComponentsArray(), 0);
    // The failed start also leaves the count at 0, not at the 10 stored by the successful one
    // above.
    EXPECT_EQ(QuorvaneOptions.ComponentCount, 0);
    EXPECT_NE(Log().find("*ERR: Unable to open Components file \n"), std::string::npos);
    EXPECT_NE(Log().find("*ERR: Unable to load Components Array in main program \n"), std::string::npos);
}

TEST_F(ComponentsTest, TableHoldsAtMost16382Components) {
    WriteGraphic("e", EmptyVoxels);
    std::string file;
    for (int i = 1; i <= MaxComponents; i++)
        file += std::to_string(i) + " 0 0 0 0 0 0 e k 0 - 0 G\n";
    WriteFile(ComponentsFileName, file);
    // 16382 components plus the terminator fill the table.
    EXPECT_EQ(LoadComponents(), 16383);

    ReleaseComponents();
    AllocateComponents();
    WriteFile(ComponentsFileName, file + "16383 0 0 0 0 0 0 e k 0 - 0 G\n");
    // One component more fails the load as a whole; the table is not cut to the first 16382.
    EXPECT_EQ(LoadComponents(), 0);
    EXPECT_NE(Log().find("info: Error in Components file on line 16383 \n"), std::string::npos);
    EXPECT_NE(Log().find("*ERR: Components file holds more than 16382 components"), std::string::npos);
}

// Entries 5 and 6 share the name Engine with entry 4 and are variants of it, so only 4 may appear
// in the lists. Members are ordered by name, not by index, so the names must be set before
// GroupComponents runs.
TEST_F(ComponentsTest, GroupsListBaseComponentsOnly) {
    ReleaseComponents();
    CopyDataFixture("components", ComponentsFileName);
    ASSERT_EQ(InitializeComponentsArray(), 1);
    const char* names[] = {nullptr,  "Plate",  "Lamp", "Rock", "Engine",
                           "Engine", "Engine", "Melt", "Boil", "Solid"};
    for (int i = 1; i <= 9; i++)
        ComponentsArray[i].name = strdup2(names[i]);
    ASSERT_EQ(GroupComponents(), 1);

    // A frame's first group still creates its group, but the frame is never listed.
    EXPECT_EQ(GroupNames(),
              (std::vector<std::string>{"debug", "Common", "Hull", "Lights", "Rocks", "Machines", "Frames"}));
    EXPECT_EQ(Members("debug"), (std::vector<uint16_t>{8, 7, 9})); // Boil, Melt, Solid
    EXPECT_EQ(Members("Common"), (std::vector<uint16_t>{4, 1}));   // Engine, Plate
    EXPECT_EQ(Members("Machines"), (std::vector<uint16_t>{4}));
    // Members reports a failure for an unknown group, so this shows that Frames exists and is
    // empty.
    EXPECT_TRUE(Members("Frames").empty());
    EXPECT_EQ(Members("Hull"), (std::vector<uint16_t>{1}));
}

// The comparison takes pointers to table indices and compares the names of those entries. By bytes
// 'W' (87) comes before 'p' (112), so Wire sorts before pipe; ignoring case would reverse them.
TEST_F(ComponentsTest, AlphabetizeComparesNamesByteWise) {
    ComponentsArray[1] = {.id = 1, .name = strdup2("Wire")};
    ComponentsArray[2] = {.id = 2, .name = strdup2("pipe")};
    uint16_t one = 1, two = 2;
    EXPECT_LT(ComponentAlphabetizeList(&one, &two), 0);
    EXPECT_GT(ComponentAlphabetizeList(&two, &one), 0);
    EXPECT_EQ(ComponentAlphabetizeList(&one, &one), 0);
}

} // namespace
