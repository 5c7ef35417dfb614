// Helpers of the edit-layer tests: the game's real catalogues with their names from the language
// file, blocks by catalogue id, and the dump of a ship region cell by cell (the block dump that F9
// and shiptool dump print), to compare a ship before an edit and after its undo.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/language.h"
#include "data/materials.h"
#include "edit/commands.h"
#include "edit/editor.h"
#include "ship/stats.h"
#include "ship/world.h"
#include "testutil.h"

namespace edit_test {

using Cell = std::array<int, 3>;

// Loads the game's catalogues and language file from the source tree's config/.
inline void LoadNamedCatalogue() {
    namespace fs = std::filesystem;
    const fs::path config = fs::path(QUORVANE_SOURCE_DIR) / "config";
    const fs::path previous = fs::current_path();
    std::string dir = (fs::temp_directory_path() / "quorvane-edit-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    fs::current_path(dir);
    fs::create_directory_symlink(config, "config");
    InitErrorSystem();
    SetDefaultOptions(&QuorvaneOptions);
    const bool loaded = InitializeMaterialsArray() && InitializeComponentsArray() && TextLoad();
    fs::current_path(previous);
    fs::remove_all(dir);
    ASSERT_TRUE(loaded) << "the game's catalogues or language file did not load";
}

inline void ReleaseNamedCatalogue() {
    ReleaseMaterials();
    ReleaseComponents();
    QuorvaneOptions.MaterialCount = 0;
    QuorvaneOptions.ComponentCount = 0;
}

// The fixture of the tests that run command lines: the named catalogues for the whole suite, a
// scratch folder with the error system, and an empty ship with an editor and a command context
// bound to both.
class CommandTest : public TempDirTest {
  protected:
    static void SetUpTestSuite() { LoadNamedCatalogue(); }
    static void TearDownTestSuite() { ReleaseNamedCatalogue(); }
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        context.ship = ship();
        context.editor = &editor;
    }
    Ship* ship() { return &fixture.ship; }
    // Runs a command line on the context, expecting the result given; its answer.
    std::string Run(const std::string& line, int expected = 1) {
        std::string answer;
        EXPECT_EQ(RunCommand(line, &context, &answer), expected) << line << ": " << answer;
        return answer;
    }

    tiny::FixtureShip fixture;
    EditorState editor;
    CommandContext context;
};

inline uint16_t ComponentIndex(uint16_t id) {
    for (int i = 1; i < QuorvaneOptions.ComponentCount; i++)
        if (ComponentsArray[i].id == id) return static_cast<uint16_t>(i);
    ADD_FAILURE() << "no component with id " << id;
    return 0;
}

inline uint16_t ComponentIdAt(const Ship* ship, Cell c) {
    Block b{};
    if (ShipGet(&b, static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]), static_cast<uint16_t>(c[2]),
                ship) != ShipGetFound)
        return 0;
    return ComponentsArray[b.Component].id;
}

inline Block BlockOf(uint16_t componentId, uint16_t material = 1, uint8_t rotation = 2, uint8_t spin = 1) {
    Block b{};
    b.Kind = KindIntact;
    b.Material = material;
    b.Component = ComponentIndex(componentId);
    b.Rotation = rotation & 7u;
    b.Spin = spin & 3u;
    return b;
}

// The block dump of one occupied cell ("" for an empty one), with the light list's serial left
// out and its entries sorted: which lights reach a cell matters, not the order they were added.
inline std::string DumpCell(const Ship* ship, int x, int y, int z) {
    if (!ShipTest(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), ship))
        return "";
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open("dump.txt", O_CREAT | O_TRUNC | O_WRONLY, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    WhatIsWrongWithYouBlock(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z),
                            ship);
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::istringstream in(ReadFile("dump.txt"));
    std::vector<std::string> lines, lights;
    static const std::regex serial("^(Light: [0-9]+) -?[0-9]+ $"), entry("^-?[0-9]+ -?[0-9]+ -?[0-9]+ : .*");
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, entry)) {
            lights.push_back(line);
            continue;
        }
        lines.push_back(std::regex_replace(line, serial, "$1"));
    }
    std::sort(lights.begin(), lights.end());
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    for (const std::string& l : lights)
        text += l + "\n";
    return text;
}

// The dumps of every occupied cell of the box low..high (inclusive), by cell.
inline std::map<Cell, std::string> DumpRegion(const Ship* ship, Cell low, Cell high) {
    std::map<Cell, std::string> dumps;
    for (int x = low[0]; x <= high[0]; x++)
        for (int y = low[1]; y <= high[1]; y++)
            for (int z = low[2]; z <= high[2]; z++) {
                std::string d = DumpCell(ship, x, y, z);
                if (!d.empty()) dumps[{x, y, z}] = d;
            }
    return dumps;
}

// Whether two cell dumps are the same; with unclassifiedMatches, a cell of a that is still
// unclassified ("ErrorVisible": a block placed by hand waits for a change nearby) matches any
// visibility of the same cell in b.
inline bool SameDump(const std::string& a, const std::string& b, bool unclassifiedMatches) {
    if (a == b) return true;
    static const std::regex visibility("\n(ErrorVisible |Visible|NotVisible|MaybeVisible)\n");
    if (!unclassifiedMatches || a.find("\nErrorVisible \n") == std::string::npos) return false;
    return std::regex_replace(a, visibility, "\n?\n") == std::regex_replace(b, visibility, "\n?\n");
}

// The first differing cell of two region dumps ("" when they are the same), for failure messages.
inline std::string FirstDifference(const std::map<Cell, std::string>& a, const std::map<Cell, std::string>& b,
                                   bool unclassifiedMatches = false) {
    for (const auto& [cell, text] : a) {
        auto it = b.find(cell);
        if (it == b.end() || !SameDump(text, it->second, unclassifiedMatches))
            return "cell " + std::to_string(cell[0]) + " " + std::to_string(cell[1]) + " " +
                   std::to_string(cell[2]) + ":\n" + text + "---\n" +
                   (it == b.end() ? "(empty)" : it->second);
    }
    for (const auto& [cell, text] : b)
        if (!a.count(cell))
            return "cell " + std::to_string(cell[0]) + " " + std::to_string(cell[1]) + " " +
                   std::to_string(cell[2]) + " only in the second:\n" + text;
    return "";
}

} // namespace edit_test
