// The shipped English language file against what reads it: the GUI lines keep their numbers and
// length limit, every material and listed component of the shipped catalogues has exactly one
// one-word name, and the tutorial script parses into steps that fit the tutorial box.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> ReadLines(const std::string& relative) {
    std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/" + relative);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::vector<std::string>& English() {
    static const std::vector<std::string> lines = ReadLines("config/language/english");
    return lines;
}

// Index of the first line at or after from that reads exactly text, or the line count.
size_t FindLine(const std::string& text, size_t from = 0) {
    const auto& lines = English();
    for (size_t i = from; i < lines.size(); i++)
        if (lines[i] == text) return i;
    return lines.size();
}

// The GUI lines the screens show.
const int ReadGuiLines[] = {9,  10, 12, 14, 15, 20, 26, 27, 28, 38, 39, 40, 46, 47, 48, 54, 61, 62, 63,
                            65, 69, 70, 71, 72, 73, 74, 76, 77, 78, 79, 80, 81, 82, 83, 84, 86, 89};

TEST(LanguageFile, GuiLinesKeepTheirNumbersAndFit) {
    const auto& lines = English();
    ASSERT_FALSE(lines.empty()) << "config/language/english is missing";
    size_t matStart = FindLine("0 #MatStart");
    ASSERT_LT(matStart, lines.size());
    EXPECT_EQ(matStart + 1, 90u) << "a GUI line was added or removed: every later text moved";
    for (size_t k = 1; k <= matStart + 1; k++)
        EXPECT_LE(lines[k - 1].size(), 191u) << "line " << k;
    for (int k : ReadGuiLines) {
        ASSERT_LT(size_t(k), matStart + 1);
        const std::string& text = lines[k - 1];
        EXPECT_TRUE(text.size() >= 2 && text.find('#') == std::string::npos) << "line " << k << ": " << text;
    }
    for (const auto& line : lines)
        for (unsigned char c : line)
            ASSERT_TRUE(c >= 32 && c < 127) << "not plain ASCII: " << line;
}

// The names of one section, from the line after start up to the line "0 <end>".
std::map<int, std::string> NameSection(size_t start, const std::string& end, size_t* next) {
    const auto& lines = English();
    std::map<int, std::string> names;
    size_t i = start;
    for (; i < lines.size() && lines[i] != "0 " + end; i++) {
        std::istringstream fields(lines[i]);
        int id = 0;
        std::string name, rest;
        EXPECT_TRUE(fields >> id >> name && !(fields >> rest)) << "not an id and one word: " << lines[i];
        EXPECT_NE(id, 0) << lines[i];
        EXPECT_TRUE(names.emplace(id, name).second) << "id named twice: " << lines[i];
    }
    EXPECT_LT(i, lines.size()) << "no line 0 " << end;
    *next = i + 1;
    return names;
}

// id → the field at position field (0 = the id itself) of every entry line of a catalogue.
std::map<int, int> CatalogueField(const std::string& relative, int field) {
    std::map<int, int> entries;
    for (const auto& line : ReadLines(relative)) {
        if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string word;
        std::vector<std::string> words;
        while (fields >> word)
            words.push_back(word);
        EXPECT_GT(int(words.size()), field) << relative << ": " << line;
        if (int(words.size()) <= field) continue;
        int id = std::stoi(words[0]);
        EXPECT_TRUE(entries.emplace(id, std::stoi(words[field])).second)
            << relative << ": id " << id << " twice";
    }
    return entries;
}

TEST(LanguageFile, NamesEveryMaterialAndListedComponentOnce) {
    size_t next = 0;
    auto materialNames = NameSection(FindLine("0 #MatStart") + 1, "#ComStart", &next);
    auto componentNames = NameSection(next, "#CatStart", &next);

    auto materials = CatalogueField("config/text/materials", 0);
    ASSERT_FALSE(materials.empty());
    for (const auto& [id, unused] : materials)
        EXPECT_TRUE(materialNames.count(id)) << "material " << id << " unnamed";
    for (const auto& [id, name] : materialNames)
        EXPECT_TRUE(materials.count(id)) << "no material " << id << " " << name;
    std::set<std::string> distinct;
    for (const auto& [id, name] : materialNames)
        EXPECT_TRUE(distinct.insert(name).second) << "two materials " << name;

    // Field 9 of a component line is its variant offset: 0 for the components the selection lists.
    auto components = CatalogueField("config/text/components", 9);
    ASSERT_FALSE(components.empty());
    for (const auto& [id, variantOffset] : components) {
        if (variantOffset == 0) {
            EXPECT_TRUE(componentNames.count(id)) << "component " << id << " unnamed";
        }
    }
    for (const auto& [id, name] : componentNames) {
        EXPECT_TRUE(components.count(id)) << "no component " << id << " (" << name << ")";
        EXPECT_LE(name.size(), 18u) << name << " is too wide for the selection list";
    }
}

// The tutorial's word wrap: the line count and the longest line of one step text.
void WrapStep(const std::string& text, size_t* lineCount, size_t* longest) {
    std::vector<std::string> lines{" "};
    std::string word;
    auto endWord = [&](bool newLine) {
        if (newLine || lines.back().size() + word.size() >= 26) lines.push_back(" ");
        lines.back() += word;
        word.clear();
    };
    for (char c : text) {
        if (c == '$') {
            endWord(true);
        } else {
            word += c;
            if (c == ' ') endWord(false);
        }
    }
    word += '\n'; // the line break counts towards the last word
    endWord(false);
    *lineCount = lines.size();
    *longest = 0;
    for (const auto& line : lines)
        *longest = std::max(*longest, line.size());
}

TEST(LanguageFile, TutorialStepsParseAndFitTheBox) {
    const std::set<std::string> waits = {"#Space", "#Esc", "#Q", "#LMB-BlockPlace", "#EscorQ", "#WASD", "#E"};
    const auto& lines = English();
    size_t i = FindLine("0 #DemoTutorialStart", FindLine("0 #CatStart")) + 1;
    ASSERT_LT(i, lines.size());
    std::set<std::string> taught;
    bool ended = false;
    while (!ended && i + 1 < lines.size()) {
        const std::string& text = lines[i++];
        size_t count = 0, longest = 0;
        WrapStep(text, &count, &longest);
        EXPECT_LE(count, 8u) << text;
        EXPECT_LE(longest, 26u) << text;
        std::istringstream control(lines[i++]);
        int number = -1;
        std::string token;
        ASSERT_TRUE(control >> number >> token) << "control line expected after: " << text;
        if (number >= 2) {
            std::istringstream wait(lines[i++]);
            ASSERT_TRUE(wait >> number >> token) << "wait line expected after: " << text;
            EXPECT_EQ(number, 1);
        }
        if (number == 0) {
            ended = true;
        } else {
            EXPECT_EQ(number, 1);
            EXPECT_TRUE(waits.count(token)) << "no input answers " << token;
            taught.insert(token);
        }
    }
    EXPECT_TRUE(ended) << "the tutorial never ends";
    for (const char* wait : {"#WASD", "#Space", "#Q", "#LMB-BlockPlace", "#Esc"})
        EXPECT_TRUE(taught.count(wait)) << "the tutorial never waits for " << wait;
}

} // namespace
