// Language file: GUI lines by line number, material and component names by id, the names of
// unnamed entries, and files that are missing, short or lack a section marker.
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue_fixture.h"

namespace {

// TextLoad takes no path argument, so each test puts its file at this one relative path before the
// call.
const std::string LanguagePath = "config/language/english";

class LanguageTest : public DataTest {
  protected:
    void SetUp() override {
        DataTest::SetUp();
        WriteGraphic("cube", FullVoxels);
        WriteGraphic("dot", FullVoxels);
        WriteGraphic("half", FullVoxels);
        CopyDataFixture("materials", MaterialsFileName);
        CopyDataFixture("components", ComponentsFileName);
        ASSERT_EQ(InitializeMaterialsArray(), 1);
        ASSERT_EQ(InitializeComponentsArray(), 1);
        // The GUI lines start unset, as in a fresh process: a test that ran before in this process
        // (the GUI's) may have loaded a language file whose lines reach further than the fixture's.
        for (char*& text : LanguageArray) {
            free(text);
            text = nullptr;
        }
    }

    // Every entry of both tables and every GUI line has a text.
    void ExpectNothingUnnamed() {
        // Entries start at index 1 and end before the terminator, whose id is 0. Neither entry 0
        // nor the terminator's own name is checked here.
        for (int i = 1; MaterialsArray[i].id != 0; i++)
            EXPECT_NE(MaterialsArray[i].name, nullptr) << i;
        for (int i = 1; ComponentsArray[i].id != 0; i++)
            EXPECT_NE(ComponentsArray[i].name, nullptr) << i;
        // GUI lines have no terminator: all LanguageLines slots must hold at least an empty
        // string, including slot 0 and those past the end of the file.
        for (int i = 0; i < LanguageLines; i++)
            EXPECT_NE(LanguageArray[i], nullptr) << i;
    }
};

TEST_F(LanguageTest, ReadsGuiLinesAndNamesByIdentifier) {
    CopyDataFixture("language", LanguagePath);
    EXPECT_EQ(TextLoad(), 1);

    // The index is the line number counted from 1, which leaves slot 0 empty.
    EXPECT_STREQ(LanguageArray[0], "");
    EXPECT_STREQ(LanguageArray[1], "Line one of the GUI");
    // An empty line still takes its number, so "Line four" stays at 4.
    EXPECT_STREQ(LanguageArray[3], "");
    EXPECT_STREQ(LanguageArray[4], "Line four");
    // The marker ends the GUI lines but is itself stored as the last of them.
    EXPECT_STREQ(LanguageArray[5], "0 #MatStart");
    EXPECT_STREQ(LanguageArray[6], ""); // the name sections are not GUI lines

    EXPECT_STREQ(MaterialsArray[1].name, "Iron");
    EXPECT_STREQ(MaterialsArray[2].name, "Glass");
    // A material that gets no name from the file ends with "Unknown" rather than a null pointer.
    EXPECT_STREQ(MaterialsArray[3].name, "Unknown");
    EXPECT_STREQ(MaterialsArray[4].name, "Clay");
    EXPECT_STREQ(MaterialsArray[5].name, "Unknown");
    // 99 is no material's id: the terminator takes "Unknown" and stays the terminator.
    EXPECT_STREQ(MaterialsArray[6].name, "Unknown");
    EXPECT_EQ(MaterialsArray[6].id, 0);

    EXPECT_STREQ(ComponentsArray[1].name, "Plate");
    EXPECT_STREQ(ComponentsArray[2].name, "Lamp");
    EXPECT_STREQ(ComponentsArray[3].name, "Rock");
    EXPECT_STREQ(ComponentsArray[4].name, "Engine");
    // The animation frames have no names of their own and take their base's.
    EXPECT_STREQ(ComponentsArray[5].name, "Engine");
    EXPECT_STREQ(ComponentsArray[6].name, "Engine");
    EXPECT_STREQ(ComponentsArray[7].name, "Unknown");

    // Bad entries in a name section are logged as info and do not fail the load: it returned 1,
    // and the success line is logged with no "*ERR". The unmatched 777 is reported as excess, the
    // unmatched 99 is not.
    std::string log = Log();
    EXPECT_NE(log.find("info: Error in language file in Material section \n"), std::string::npos) << log;
    EXPECT_NE(log.find("info: Error in language file in Component section \n"), std::string::npos);
    EXPECT_NE(log.find("info: Excess UID in language file: 777 \n"), std::string::npos);
    EXPECT_EQ(log.find("Excess UID in language file: 99 "), std::string::npos);
    EXPECT_NE(log.find("info: Successfully loaded language file! \n"), std::string::npos);
    EXPECT_EQ(log.find("*ERR"), std::string::npos);
    ExpectNothingUnnamed();
}

TEST_F(LanguageTest, FirstLineCanBeTheSectionMarker) {
    WriteFile(LanguagePath, "0 #MatStart\n1 Iron\n0 #ComStart\n1 Plate\n0 #CatStart\n");
    EXPECT_EQ(TextLoad(), 1);
    EXPECT_STREQ(LanguageArray[1], "0 #MatStart");
    EXPECT_STREQ(LanguageArray[2], "");
    EXPECT_STREQ(MaterialsArray[1].name, "Iron");
    EXPECT_STREQ(ComponentsArray[1].name, "Plate");
}

TEST_F(LanguageTest, EntriesMaySpreadOverLinesAndSharpCrLfEndings) {
    // In the name sections a line break is only white space: "1", a break, then "Iron 2 Glass"
    // gives the two entries 1 Iron and 2 Glass. The carriage return must not end up in a GUI line
    // or a name.
    WriteFile(LanguagePath,
              "Title\r\n0 #MatStart\r\n1\r\nIron 2 Glass\r\n\r\n0 #ComStart\r\n1 Plate\r\n0 #CatStart\r\n");
    EXPECT_EQ(TextLoad(), 1);
    EXPECT_STREQ(LanguageArray[1], "Title");
    EXPECT_STREQ(MaterialsArray[1].name, "Iron");
    EXPECT_STREQ(MaterialsArray[2].name, "Glass");
    EXPECT_STREQ(ComponentsArray[1].name, "Plate");
}

TEST_F(LanguageTest, ReloadReplacesTextsAndKeepsNamesItDoesNotList) {
    CopyDataFixture("language", LanguagePath);
    ASSERT_EQ(TextLoad(), 1);
    // Only two GUI lines this time, the title and the marker, and one name per section. Whatever
    // these do not overwrite has to survive from the first load.
    WriteFile(LanguagePath, "Other title\n0 #MatStart\n1 Eisen\n0 #ComStart\n1 Platte\n0 #CatStart\n");
    ASSERT_EQ(TextLoad(), 1);
    EXPECT_STREQ(LanguageArray[1], "Other title");
    EXPECT_STREQ(LanguageArray[2], "0 #MatStart");
    EXPECT_STREQ(LanguageArray[4], "Line four"); // beyond the new file's GUI lines
    EXPECT_STREQ(MaterialsArray[1].name, "Eisen");
    // Id 2 is not in the new file, so its earlier name stays; a reload does not reset names to
    // "Unknown".
    EXPECT_STREQ(MaterialsArray[2].name, "Glass");
    EXPECT_STREQ(ComponentsArray[1].name, "Platte");
}

// One damaged file with the log text and the names it must leave behind. Every case expects
// TextLoad to return 0.
struct BrokenCase {
    const char* name;
    const char* file; // null: no language file at all
    // Searched for as a part of the log, so text after it does not matter.
    const char* error;
    const char* material1; // the names the first material, component and animation frame end with
    const char* component1;
    // The name of ComponentsArray[5], a frame that takes its name from its base, the component
    // with id 300.
    const char* frame;
};

TEST_F(LanguageTest, BrokenFilesEndWithAnErrorAndDefaultNames) {
    const char* noMatStart = "*ERR: Language file ends without the line \"0 #MatStart\"";
    const char* noComStart = "*ERR: Language file ends without the material names' end \"0 #ComStart\"";
    const char* noCatStart = "*ERR: Language file ends without the component names' end \"0 #CatStart\"";
    // Names read before the damage are kept although the load fails: without "#CatStart", Iron,
    // Plate and Engine are all there. In the last case the id 1 has no word after it, so component
    // 1 gets the default.
    const std::vector<BrokenCase> cases = {
        {"no file", nullptr, "*ERR: Could not open language file! \n", "Unknown", "Unknown", "Unknown"},
        {"empty file", "", noMatStart, "Unknown", "Unknown", "Unknown"},
        {"no section markers", "Title\n1 Iron\n1 Plate\n", noMatStart, "Unknown", "Unknown", "Unknown"},
        // Without its end, the material section reads the component names as material names.
        {"no #ComStart", "Title\n0 #MatStart\n1 Iron\n1 Plate\n0 #CatStart\n", noComStart, "Plate", "Unknown",
         "Unknown"},
        {"no #CatStart", "Title\n0 #MatStart\n1 Iron\n0 #ComStart\n1 Plate\n300 Engine\n", noCatStart, "Iron",
         "Plate", "Engine"},
        {"number without a word at the end", "Title\n0 #MatStart\n1 Iron\n0 #ComStart\n1", noCatStart, "Iron",
         "Unknown", "Unknown"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // TextLoad keeps names that a file does not list, so without fresh tables the names of one
        // case would show up in the next.
        ReleaseMaterials();
        ReleaseComponents();
        ASSERT_EQ(InitializeMaterialsArray(), 1);
        ASSERT_EQ(InitializeComponentsArray(), 1);
        InitErrorSystem();
        // Removing a file that does not exist is no error, so this also works on the first pass.
        std::filesystem::remove(LanguagePath);
        // The empty file case holds "", which is not null, so it does write a file of zero bytes;
        // only the first case runs without one.
        if (c.file) WriteFile(LanguagePath, c.file);
        EXPECT_EQ(TextLoad(), 0);
        std::string log = Log();
        EXPECT_NE(log.find(c.error), std::string::npos) << log;
        EXPECT_EQ(log.find("Successfully loaded"), std::string::npos);
        ExpectNothingUnnamed();
        EXPECT_STREQ(MaterialsArray[1].name, c.material1);
        EXPECT_STREQ(MaterialsArray[3].name, "Unknown");
        EXPECT_STREQ(ComponentsArray[1].name, c.component1);
        EXPECT_STREQ(ComponentsArray[5].name, c.frame);
        EXPECT_STREQ(ComponentsArray[7].name, "Unknown");
    }
}

TEST_F(LanguageTest, LongAndManyLinesStayWithinTheirLimits) {
    std::string file;
    // Nine characters over the limit of 191.
    file += std::string(200, 'x') + "\n";
    for (int i = 2; i <= 1100; i++)
        file += "Line " + std::to_string(i) + "\n";
    file += "0 #MatStart\n2 Glass\n0 #ComStart\n10 Lamp\n0 #CatStart\n";
    WriteFile(LanguagePath, file);
    EXPECT_EQ(TextLoad(), 1);
    EXPECT_EQ(std::string(LanguageArray[1]), std::string(191, 'x'));
    EXPECT_STREQ(LanguageArray[2], "Line 2"); // a long line is cut, not split
    EXPECT_STREQ(LanguageArray[1023], "Line 1023");
    EXPECT_STREQ(MaterialsArray[2].name, "Glass");
    EXPECT_STREQ(ComponentsArray[2].name, "Lamp");
    std::string log = Log();
    EXPECT_NE(log.find("WARN: Language file line 1 is longer than 191 characters"), std::string::npos) << log;
    EXPECT_NE(log.find("WARN: Language file has more GUI lines than the 1023 that are kept"),
              std::string::npos);
}

TEST_F(LanguageTest, VariantTakesItsBaseNameWhereverTheBaseStands) {
    // The tables are allocated empty here, because this test loads a component file of its own.
    ReleaseComponents();
    AllocateComponents();
    // A variant before its base, a variant of a variant, and a variant whose base has no name.
    WriteFile(ComponentsFileName, "1 0 0 0 0 0 0 dot k 1 - 0 G\n"
                                  "2 0 0 0 0 0 0 dot k 0 - 0 G\n"
                                  "3 0 0 0 0 0 0 dot k -1 - 0 G\n"
                                  "4 0 0 0 0 0 0 dot k -1 - 0 G\n"
                                  "5 0 0 0 0 0 0 dot k 0 - 0 G\n"
                                  "6 0 0 0 0 0 0 dot k -1 - 0 G\n");
    // Six lines give 7, one more than the number of components.
    ASSERT_EQ(LoadComponents(), 7);
    // Only component 2 is named. The material section is empty, which is accepted.
    WriteFile(LanguagePath, "0 #MatStart\n0 #ComStart\n2 Door\n0 #CatStart\n");
    EXPECT_EQ(TextLoad(), 1);
    EXPECT_STREQ(ComponentsArray[1].name, "Door");
    // The tenth field is the offset to the base: 1 looks at 1 + 1 = 2, 3 at 3 - 1 = 2, and 4 at 3,
    // which leads on to 2.
    EXPECT_STREQ(ComponentsArray[3].name, "Door");
    EXPECT_STREQ(ComponentsArray[4].name, "Door");
    // Component 5 is a base without a name, so its variant 6 ends with the same default.
    EXPECT_STREQ(ComponentsArray[5].name, "Unknown");
    EXPECT_STREQ(ComponentsArray[6].name, "Unknown");
}

} // namespace
