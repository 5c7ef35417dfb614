// The game's own data in config/: the catalogues, every component model and the English language
// file load through the real loaders without a complaint, and name everything.
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>

#include "catalogue_fixture.h"
#include "heat/heat.h"

namespace {

// Loads the real data of config/ through the game's own loaders and checks what they leave in the
// global arrays, the options and the log. The fixture links the source tree's folder as config in
// the working directory, where relative paths find it. The tests initialise materials first, then
// components, then the language text, and look at names only after that.
const std::filesystem::path SourceConfig = std::filesystem::path(QUORVANE_SOURCE_DIR) / "config";

class ShippedDataTest : public DataTest {
  protected:
    void SetUp() override {
        DataTest::SetUp();
        // The build generates the models before the tests; missing data is a fault, not a skip.
        ASSERT_TRUE(std::filesystem::exists(SourceConfig / "text/components"));
        // A failure of either assertion returns from SetUp before the link is made, and googletest
        // then skips the test body.
        ASSERT_TRUE(std::filesystem::is_directory(SourceConfig / "graphics/components"))
            << "the component models (config/graphics/components) were not generated";
        // The loaders only read, so the source tree's config/ is used in place.
        std::filesystem::create_directory_symlink(SourceConfig, "config");
    }
};

// Null and empty names count as no word. The cast is needed because std::isspace is undefined for
// negative values, which a plain char can hold for bytes above 127.
bool IsOneWord(const char* name) {
    if (!name || !*name) return false;
    for (const char* c = name; *c; c++) {
        if (std::isspace(static_cast<unsigned char>(*c))) return false;
    }
    return true;
}

TEST_F(ShippedDataTest, EverythingLoadsWithoutAComplaint) {
    ASSERT_EQ(InitializeMaterialsArray(), 1);
    ASSERT_EQ(InitializeComponentsArray(), 1);
    EXPECT_GT(QuorvaneOptions.MaterialCount, 1);
    EXPECT_GT(QuorvaneOptions.ComponentCount, 1);
    EXPECT_EQ(TextLoad(), 1);
    EXPECT_EQ(GroupComponents(), 1);
    EXPECT_EQ(GroupMaterials(), 1);
    EXPECT_EQ(InitializeHeatEngine(), 1);
    // Read once after the last loader, so that one search covers the messages of them all.
    std::string log = Log();
    EXPECT_EQ(log.find("WARN"), std::string::npos) << log;
    EXPECT_EQ(log.find("*ERR"), std::string::npos) << log;
    EXPECT_EQ(log.find("Excess UID"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error in language file"), std::string::npos) << log;
    EXPECT_NE(QuorvaneOptions.RockComponentIndex, 0);
}

TEST_F(ShippedDataTest, EveryMaterialAndBaseComponentHasANameOfItsOwn) {
    ASSERT_EQ(InitializeMaterialsArray(), 1);
    ASSERT_EQ(InitializeComponentsArray(), 1);
    ASSERT_EQ(TextLoad(), 1);
    // Index 0 is skipped, and the entry with id 0 ends the list.
    for (int i = 1; MaterialsArray[i].id != 0; i++) {
        SCOPED_TRACE("material " + std::to_string(MaterialsArray[i].id));
        EXPECT_TRUE(IsOneWord(MaterialsArray[i].name));
        EXPECT_STRNE(MaterialsArray[i].name, "Unknown");
    }
    for (int i = 1; ComponentsArray[i].id != 0; i++) {
        SCOPED_TRACE("component " + std::to_string(ComponentsArray[i].id));
        EXPECT_TRUE(IsOneWord(ComponentsArray[i].name));
        // Entries that point back to a base may keep the name Unknown, though it must still be one
        // word.
        if (ComponentsArray[i].variantOffset == 0) {
            EXPECT_STRNE(ComponentsArray[i].name, "Unknown");
        }
    }
}

TEST_F(ShippedDataTest, GuiLinesFitTheirLength) {
    std::istringstream file(ReadFile("config/language/" + QuorvaneOptions.Language));
    std::string line;
    int number = 0;
    bool ended = false;
    while (!ended && std::getline(file, line)) {
        number++;
        EXPECT_LE(line.size(), static_cast<size_t>(LanguageLineLength)) << "line " << number;
        // The marker line is itself measured and counted before the loop ends.
        ended = line == "0 #MatStart";
    }
    // Without this, a file lacking the marker would be read to its end and could still pass.
    EXPECT_TRUE(ended);
    EXPECT_LT(number, LanguageLines);
}

} // namespace
