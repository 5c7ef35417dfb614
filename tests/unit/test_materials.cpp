// Materials catalogue: reading config/text/materials (fields, low-bit storage, group lists, broken
// lines with their line numbers, the table limit) and the selection-screen groups.
#include <cstring>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "core/util.h"

namespace {

// Feeds materials files to the loader and the start-up call, then checks the global table, the
// stored count, the log and the selection groups built from the table. AllocateMaterials must come
// before LoadMaterials, while InitializeMaterialsArray is called without it. A test that loads a
// second time calls ReleaseMaterials first. Loading leaves the material names null, so tests that
// group materials set the names between InitializeMaterialsArray and GroupMaterials.
class MaterialsTest : public DataTest {};

// A complete line has seventeen items: fifteen integers, the sound class and the group list. The
// id 7 is accepted even for the first material, as the cases that put this line first and expect
// the error further down show.
const char* const GoodLine = "7 0 10 1 1 1 1 0 0 0 0 1 2 3 255 soft Common\n";

std::vector<std::string> GroupNames() {
    std::vector<std::string> names;
    for (uint16_t g = 0; g < NumberOfMaterialGroups; g++)
        names.push_back(GroupedMaterials[g].name);
    return names;
}

// Returns the members in their stored order, so that callers can check the sorting too. An unknown
// name records a failure before the empty list is returned; otherwise a check that a group is
// empty would also pass when the group does not exist.
std::vector<uint16_t> Members(const char* groupName) {
    for (uint16_t g = 0; g < NumberOfMaterialGroups; g++) {
        const BlockGroup& group = GroupedMaterials[g];
        if (strcmp(group.name, groupName) == 0) return {group.members, group.members + group.count};
    }
    ADD_FAILURE() << "no group " << groupName;
    return {};
}

TEST_F(MaterialsTest, ReadsEveryFieldKeepingTheLowBitsOfItsWidth) {
    CopyDataFixture("materials", MaterialsFileName);
    AllocateMaterials();
    // The result is one more than the number of materials: five materials fill entries 1 to 5, and
    // 6 is the index of the entry with id 0 that ends the table.
    ASSERT_EQ(LoadMaterials(MaterialsArray), 6);

    const Material& iron = MaterialsArray[1];
    EXPECT_EQ(iron.id, 1);
    EXPECT_EQ(iron.extra1, 9);
    EXPECT_EQ(iron.density, 100);
    EXPECT_EQ(iron.thermalConductivity, 10);
    EXPECT_EQ(iron.heatCapacity, 20);
    EXPECT_EQ(iron.meltingPoint, 1500);
    EXPECT_EQ(iron.boilingPoint, 2800);
    EXPECT_EQ(iron.extra2, 1);
    EXPECT_EQ(iron.extra3, 2);
    EXPECT_EQ(iron.extra4, 3);
    EXPECT_EQ(iron.extra5, 4);
    EXPECT_EQ(iron.red, 200);
    EXPECT_EQ(iron.green, 100);
    EXPECT_EQ(iron.blue, 50);
    EXPECT_EQ(iron.opacity, 255);
    EXPECT_STREQ(iron.soundClass, "metal");
    EXPECT_STREQ(iron.groups[0], "Metals");
    EXPECT_STREQ(iron.groups[1], "Common");
    EXPECT_STREQ(iron.groups[2], "");
    EXPECT_EQ(iron.name, nullptr);

    const Material& glass = MaterialsArray[2];
    // Only the low 8 bits are kept: 300 - 256 = 44.
    EXPECT_EQ(glass.red, 300 & 0xFF);
    EXPECT_EQ(glass.green, 1);
    EXPECT_EQ(glass.blue, 255);
    EXPECT_EQ(glass.opacity, 128);
    EXPECT_STREQ(glass.groups[0], "Glass");
    EXPECT_STREQ(glass.groups[1], "");

    const Material& rock = MaterialsArray[3];
    // Density keeps 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(rock.density, 70000 & 0xFFFF);
    EXPECT_EQ(rock.extra2, 0);
    EXPECT_EQ(rock.extra3, 1);
    EXPECT_STREQ(rock.groups[0], "Stone");
    EXPECT_STREQ(rock.groups[1], "Metals");
    EXPECT_STREQ(rock.groups[2], "Rare");
    EXPECT_STREQ(rock.groups[3], "Common");

    EXPECT_EQ(MaterialsArray[5].id, 5);
    EXPECT_EQ(MaterialsArray[6].id, 0);
    // Numbers cut to the width of their field are not reported, unlike words that are too long.
    EXPECT_EQ(Log().find("WARN"), std::string::npos) << Log();
}

struct BrokenCase {
    const char* name;
    std::string file;
    // Counted from 1 over every line of the file, comments and blank lines included. In "after
    // comments" three comments, a good line and a blank line come first, so the short line is
    // number 6.
    int line;
};

TEST_F(MaterialsTest, BrokenLineStopsLoadingWithItsLineNumber) {
    const std::vector<BrokenCase> cases = {
        {"sixteen items", "# comment\n\n1 0 10 1 1 1 1 0 0 0 0 1 2 3 255 soft\n", 3},
        {"word for an integer", std::string(GoodLine) + "  \n8 0 ten 1 1 1 1 0 0 0 0 1 2 3 255 soft Common\n",
         3},
        {"number glued to a word", "8 0 10 1 1 1 1 0 0 0 0 1 2 3 255x soft Common\n", 1},
        {"integer beyond 64 bits", "99999999999999999999 0 10 1 1 1 1 0 0 0 0 1 2 3 255 soft Common\n", 1},
        {"after comments", "#a\n#b\n#c\n" + std::string(GoodLine) + "\n1 2 3\n" + GoodLine, 6},
        {"id 0 ends the table", std::string(GoodLine) + "0 0 10 1 1 1 1 0 0 0 0 1 2 3 255 soft Common\n", 2},
        {"id 65536 is 0 in 16 bits", "65536 0 10 1 1 1 1 0 0 0 0 1 2 3 255 soft Common\n", 1},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the log, so that a message from an earlier case with the same line number cannot
        // satisfy the search below.
        InitErrorSystem();
        WriteFile(MaterialsFileName, c.file);
        ReleaseMaterials();
        AllocateMaterials();
        // 0 means failure and differs from the result for a file without materials, which is 1.
        EXPECT_EQ(LoadMaterials(MaterialsArray), 0);
        EXPECT_NE(Log().find("info: Error in Materials file on line " + std::to_string(c.line) + " \n"),
                  std::string::npos)
            << Log();
    }
}

TEST_F(MaterialsTest, CommentsAndBlankLinesOnlyGiveAnEmptyTable) {
    WriteFile(MaterialsFileName, "# nothing here\n\n   \n#1 0 10 1 1 1 1 0 0 0 0 1 2 3 255 soft Common\n");
    AllocateMaterials();
    // No material was read, so the end entry sits at index 1. The last line of the file would be a
    // valid material without its leading #.
    EXPECT_EQ(LoadMaterials(MaterialsArray), 1);
    EXPECT_EQ(MaterialsArray[1].id, 0);
}

TEST_F(MaterialsTest, MissingFileIsAnError) {
    AllocateMaterials();
    EXPECT_EQ(LoadMaterials(MaterialsArray), 0);
    EXPECT_NE(Log().find("*ERR: Unable to open Materials file"), std::string::npos);
}

TEST_F(MaterialsTest, WordsLongerThanTheirFieldsAreCutAndReported) {
    std::string sound(70, 's');
    std::string group(40, 'g');
    std::string list = group + "|" + std::string(150, 'h');
    WriteFile(MaterialsFileName, "1 0 10 1 1 1 1 0 0 0 0 1 2 3 255 " + sound + " " + list + "\n");
    AllocateMaterials();
    // Cutting words does not stop the load: the one material is still stored, which gives 2.
    ASSERT_EQ(LoadMaterials(MaterialsArray), 2);
    EXPECT_EQ(std::string(MaterialsArray[1].soundClass), sound.substr(0, 63));
    EXPECT_EQ(std::string(MaterialsArray[1].groups[0]), group.substr(0, 31));
    // The list is cut to 127 characters before it is split: 41 of them go to the first name and
    // the bar, 86 remain for the second, which keeps 31.
    EXPECT_EQ(std::string(MaterialsArray[1].groups[1]), std::string(31, 'h'));
    EXPECT_NE(Log().find("WARN: Sound class too long in Materials file on line 1"), std::string::npos)
        << Log();
    EXPECT_NE(Log().find("WARN: Group list too long"), std::string::npos);
    EXPECT_NE(Log().find("WARN: Group name too long"), std::string::npos);
}

TEST_F(MaterialsTest, TableHoldsAtMost254Materials) {
    std::string file;
    for (int i = 1; i <= 254; i++)
        file += std::to_string(i) + " 0 10 1 1 1 1 0 0 0 0 1 2 3 255 soft Common\n";
    WriteFile(MaterialsFileName, file);
    AllocateMaterials();
    // The largest table that loads: 254 materials and the end entry at index 255.
    EXPECT_EQ(LoadMaterials(MaterialsArray), 255);

    WriteFile(MaterialsFileName, file + "# one more\n" + GoodLine);
    ReleaseMaterials();
    AllocateMaterials();
    EXPECT_EQ(LoadMaterials(MaterialsArray), 0);
    EXPECT_NE(Log().find("info: Error in Materials file on line 256 \n"), std::string::npos);
    EXPECT_NE(Log().find("*ERR: Materials file holds more than 254 materials"), std::string::npos);
}

TEST_F(MaterialsTest, StartUpStoresTheCountAndShrinksTheTable) {
    CopyDataFixture("materials", MaterialsFileName);
    ASSERT_EQ(InitializeMaterialsArray(), 1);
    EXPECT_EQ(QuorvaneOptions.MaterialCount, 6);
    // The end entry must survive the shrinking, since code that walks the table until id 0 would
    // otherwise run past it. With a count of 6 the table therefore needs seven entries, 0 to 6.
    EXPECT_EQ(MaterialsArray[6].id, 0);

    ReleaseMaterials();
    WriteFile(MaterialsFileName, "1 2 3\n");
    EXPECT_EQ(InitializeMaterialsArray(), 0);
    // The failed load must also clear the 6 stored by the successful one above.
    EXPECT_EQ(QuorvaneOptions.MaterialCount, 0);
    EXPECT_NE(Log().find("*ERR: Unable to load Materials Array \n"), std::string::npos);
}

TEST_F(MaterialsTest, AFileWithoutMaterialsEndsStartUpLikeABrokenOne) {
    for (const char* file : {"", "# nothing but comments\n\n   \n"}) {
        SCOPED_TRACE(file);
        InitErrorSystem();
        ReleaseMaterials();
        WriteFile(MaterialsFileName, file);
        // LoadMaterials alone returns 1 for a file holding only comments; it is start-up that
        // turns an empty table into an error.
        EXPECT_EQ(InitializeMaterialsArray(), 0);
        EXPECT_EQ(QuorvaneOptions.MaterialCount, 0);
        EXPECT_NE(
            Log().find(
                "*ERR: The Materials file holds no materials \n*ERR: Unable to load Materials Array \n"),
            std::string::npos)
            << Log();
    }
}

TEST_F(MaterialsTest, GroupsComeFromFirstSlotsAndListEveryNamedGroup) {
    CopyDataFixture("materials", MaterialsFileName);
    ASSERT_EQ(InitializeMaterialsArray(), 1);
    const char* names[] = {nullptr, "Iron", "Glass", "Basalt", "Clay", "Amber"};
    // Names must be in place before grouping, because the members of each group are sorted by
    // them. Ids start at 1, hence the null at index 0 of the list.
    for (int i = 1; i <= 5; i++)
        MaterialsArray[i].name = strdup2(names[i]);
    ASSERT_EQ(GroupMaterials(), 1);

    // "debug" and "Common" come first; "Rare" and "OnlySecond" appear only in later slots.
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"debug", "Common", "Metals", "Glass", "Stone"}));
    // The group exists although no material names it.
    EXPECT_TRUE(Members("debug").empty());
    // Members are ids in the order of the material names, not of the ids. Iron belongs here
    // through its second slot and Basalt through its fourth, so every slot counts for membership.
    EXPECT_EQ(Members("Common"), (std::vector<uint16_t>{3, 4, 1})); // Basalt, Clay, Iron
    EXPECT_EQ(Members("Metals"), (std::vector<uint16_t>{3, 1}));
    EXPECT_EQ(Members("Glass"), (std::vector<uint16_t>{5, 2})); // Amber, Glass
    EXPECT_EQ(Members("Stone"), (std::vector<uint16_t>{3}));
    for (uint16_t g = 0; g < NumberOfMaterialGroups; g++)
        EXPECT_EQ(GroupedMaterials[g].expanded, 0);

    // Grouping again replaces the groups instead of adding to them.
    ASSERT_EQ(GroupMaterials(), 1);
    EXPECT_EQ(NumberOfMaterialGroups, 5);
    EXPECT_EQ(Members("Common").size(), 3u);
}

TEST_F(MaterialsTest, AnEmptyFirstGroupNameMakesNoGroup) {
    WriteFile(MaterialsFileName, "1 0 10 1 1 1 1 0 0 0 0 1 2 3 255 soft |Common\n"
                                 "2 0 10 1 1 1 1 0 0 0 0 1 2 3 255 soft debug\n");
    ASSERT_EQ(InitializeMaterialsArray(), 1);
    MaterialsArray[1].name = strdup2("A");
    MaterialsArray[2].name = strdup2("B");
    ASSERT_EQ(GroupMaterials(), 1);
    // Neither material has "Common" in its first slot, yet the group is there: it does not depend
    // on a first slot as other groups do.
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"debug", "Common"}));
    EXPECT_EQ(Members("Common"), (std::vector<uint16_t>{1}));
    // Naming "debug" in a first slot joins the existing group and does not create a second one.
    EXPECT_EQ(Members("debug"), (std::vector<uint16_t>{2}));
}

TEST_F(MaterialsTest, AlphabetizeComparesNamesByteWise) {
    AllocateMaterials();
    MaterialsArray[1].name = strdup2("beta");
    MaterialsArray[2].name = strdup2("Zeta");
    MaterialsArray[3].name = strdup2("beta");
    // The comparator receives pointers to ids, as qsort would pass list elements, and uses them as
    // indices into MaterialsArray. The id fields are set only after the comparisons, so the
    // results come from the names alone.
    uint16_t one = 1, two = 2, three = 3;
    // The first bytes decide: 'b' is 98 and 'Z' is 90.
    EXPECT_GT(MaterialAlphabetizeList(&one, &two), 0); // lower case sorts after upper case
    EXPECT_LT(MaterialAlphabetizeList(&two, &one), 0);
    // Entries 1 and 3 hold separate copies of "beta", so equality rests on the text and the ids do
    // not break the tie.
    EXPECT_EQ(MaterialAlphabetizeList(&one, &three), 0);
    for (int i = 1; i <= 3; i++)
        MaterialsArray[i].id = static_cast<uint16_t>(i);
}

} // namespace
