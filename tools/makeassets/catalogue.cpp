// Catalogue readers (see catalogue.h): the same line patterns the game reads.
#include "catalogue.h"

#include <cstdio>
#include <fstream>

namespace {
// A comment or a line of white space only.
bool SkipLine(const std::string& line) {
    // A '#' counts in the first column alone. An indented one is not skipped, goes on to the
    // parse, fails its first %d and ends the whole read.
    if (!line.empty() && line[0] == '#') return true;
    // An empty line gives npos as well, and the \r in the set lets a blank line with a Windows
    // line ending pass as blank.
    return line.find_first_not_of(" \t\r\n") == std::string::npos;
}
} // namespace

// Appends to out without clearing it. After a 0 for a malformed line, the entries read before that
// line are still in out.
int ReadComponents(const std::string& path, std::vector<ComponentLine>& out) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "makeassets: unable to open %s\n", path.c_str());
        return 0;
    }
    std::string line;
    // Skipped lines are counted too, so the number in a message matches the line shown in an
    // editor.
    for (int number = 1; std::getline(in, line); ++number) {
        if (SkipLine(line)) continue;
        ComponentLine c;
        int extra1 = 0, extra2 = 0, extra3 = 0;
        char graphic[256], kind[256], extraText[256], groups[256];
        // The width 255 leaves room for the terminating zero in the 256-byte buffers. Text after
        // the thirteenth field is ignored, and extra1 to extra3 and extraText just step over
        // columns.
        if (std::sscanf(line.c_str(), "%d %d %d %d %d %d %d %255s %255s %d %255s %d %255s", &c.id, &extra1,
                        &extra2, &extra3, &c.lightRed, &c.lightGreen, &c.lightBlue, graphic, kind,
                        &c.variantOffset, extraText, &c.overlayOffset, groups) != 13) {
            std::fprintf(stderr, "makeassets: %s line %d is not a component line\n", path.c_str(), number);
            return 0;
        }
        c.graphic = graphic;
        c.kind = kind;
        c.groups = groups;
        c.lineNumber = number;
        out.push_back(c);
    }
    return 1;
}

int ReadMaterials(const std::string& path, std::vector<MaterialLine>& out) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "makeassets: unable to open %s\n", path.c_str());
        return 0;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (SkipLine(line)) continue;
        MaterialLine m;
        int skip[10];
        char sound[256], groups[256];
        // One id, ten skipped columns, four colour values and two words make the 17 conversions.
        if (std::sscanf(line.c_str(), "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %255s %255s", &m.id,
                        &skip[0], &skip[1], &skip[2], &skip[3], &skip[4], &skip[5], &skip[6], &skip[7],
                        &skip[8], &skip[9], &m.red, &m.green, &m.blue, &m.opacity, sound, groups) != 17) {
            std::fprintf(stderr, "makeassets: %s line %d is not a material line\n", path.c_str(), number);
            return 0;
        }
        m.soundClass = sound;
        m.groups = groups;
        // MaterialFor in contact_sheet.cpp picks an entry by position, index - 1, so the order of
        // the lines matters to it.
        out.push_back(m);
    }
    return 1;
}
