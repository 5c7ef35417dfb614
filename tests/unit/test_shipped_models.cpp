// Checks the shipped catalogues (config/text/materials, config/text/components) and the voxel
// models the build generates from them (config/graphics/components/*.3mp) against the rules the
// game relies on: ids and their order, kinds, the animation ring, fixed roles, closed full
// blocks, see-through pieces, and that connecting pieces turned by the placement rules meet
// their neighbours face to face. Reads the files with its own small readers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string kConfig = std::string(QUORVANE_SOURCE_DIR) + "/config/";

struct MaterialEntry {
    int line = 0, id = 0, opacity = 0;
    std::string soundClass, groups;
};

struct ComponentEntry {
    int line = 0, id = 0, light[3] = {0, 0, 0}, variantOffset = 0, overlayOffset = 0;
    std::string graphic, kind, groups;
};

using Model = std::array<std::array<uint8_t, 4>, 4096>; // blue, green, red, alpha

bool SkipLine(const std::string& line) {
    return (!line.empty() && line[0] == '#') || line.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Reads entry lines with the catalogue's scan pattern; a line that does not yield every item is
// recorded with line number -n so that the test reports it.
std::vector<MaterialEntry> ReadMaterials() {
    std::vector<MaterialEntry> out;
    std::ifstream in(kConfig + "text/materials");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (SkipLine(line)) continue;
        MaterialEntry m;
        int v[14];
        char sound[128], groups[256];
        int got = std::sscanf(line.c_str(), "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %127s %255s", &m.id,
                              &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                              &v[11], &v[12], &m.opacity, sound, groups);
        m.line = got == 17 ? n : -n;
        if (got == 17) {
            m.soundClass = sound;
            m.groups = groups;
        }
        out.push_back(m);
    }
    return out;
}

std::vector<ComponentEntry> ReadComponents() {
    std::vector<ComponentEntry> out;
    std::ifstream in(kConfig + "text/components");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (SkipLine(line)) continue;
        ComponentEntry c;
        int e1, e2, e3;
        char graphic[256], kind[128], extra[256], groups[256];
        int got = std::sscanf(line.c_str(), "%d %d %d %d %d %d %d %255s %127s %d %255s %d %255s", &c.id, &e1,
                              &e2, &e3, &c.light[0], &c.light[1], &c.light[2], graphic, kind,
                              &c.variantOffset, extra, &c.overlayOffset, groups);
        c.line = got == 13 ? n : -n;
        if (got == 13) {
            c.graphic = graphic;
            c.kind = kind;
            c.groups = groups;
        }
        out.push_back(c);
    }
    return out;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Int32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The catalogues and every model, read once for all tests.
struct Shipped {
    std::vector<MaterialEntry> materials = ReadMaterials();
    std::vector<ComponentEntry> components = ReadComponents();
    std::map<int, Model> models; // by component id
    std::map<int, size_t> indexOf;

    Shipped() {
        for (size_t i = 0; i < components.size(); ++i) {
            indexOf[components[i].id] = i;
            std::vector<uint8_t> b =
                ReadBytes(kConfig + "graphics/components/" + components[i].graphic + ".3mp");
            if (b.size() != 32 + 4 * 4096) continue;
            Model& m = models[components[i].id];
            for (size_t v = 0; v < 4096; ++v)
                for (int k = 0; k < 4; ++k)
                    m[v][k] = b[32 + 4 * v + k];
        }
    }
    const ComponentEntry* Find(int id) const {
        auto it = indexOf.find(id);
        return it == indexOf.end() ? nullptr : &components[it->second];
    }
};

const Shipped& Data() {
    static const Shipped shipped;
    return shipped;
}

// The voxel orientation map of a placed block: the model voxel index shown at cell position
// (x, y, z) for a Rotation (1-6) and Spin (0-3).
int ReturnVLoc(int x, int y, int z, int rotation, int spin) {
    const int f = 15;
    // Per Rotation: Y, then X and Z for each Spin.
    const int table[6][9] = {
        {z, y, f - x, f - y, x, x, y, f - x, f - y},     {y, f - z, x, z, f - x, x, z, f - x, f - z},
        {f - z, y, f - x, f - y, x, f - x, f - y, x, y}, {x, y, z, f - y, f - z, f - z, y, z, f - y},
        {f - y, z, f - x, f - z, x, x, z, f - x, f - z}, {f - x, y, z, f - y, f - z, z, f - y, f - z, y}};
    if (rotation < 1 || rotation > 6 || spin < 0 || spin > 3) return -1;
    const int* r = table[rotation - 1];
    return r[1 + spin] + 16 * r[0] + 256 * r[5 + spin];
}

// The filled voxels (alpha at least minAlpha) of a placed block's face toward direction d
// (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z), as 256 flags indexed by the two other world coordinates.
std::array<bool, 256> FaceMask(const Model& m, int rotation, int spin, int d, int minAlpha = 1) {
    std::array<bool, 256> mask{};
    int axis = d / 2, level = (d % 2 == 0) ? 15 : 0;
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b) {
            int p[3];
            p[axis] = level;
            p[(axis + 1) % 3] = a;
            p[(axis + 2) % 3] = b;
            mask[a * 16 + b] = m[ReturnVLoc(p[0], p[1], p[2], rotation, spin)][3] >= minAlpha;
        }
    return mask;
}

int Overlap(const std::array<bool, 256>& a, const std::array<bool, 256>& b) {
    int n = 0;
    for (int i = 0; i < 256; ++i)
        n += a[i] && b[i];
    return n;
}

bool HidesFaces(int id) {
    return id == 2 || id == 24 || id == 90 || id == 91 || id == 900 || (id >= 10 && id <= 14) ||
           (id >= 60 && id <= 69) || (id >= 200 && id <= 219) || (id >= 320 && id <= 329) ||
           (id >= 400 && id <= 459) || (id >= 760 && id <= 769);
}
} // namespace

TEST(ShippedMaterials, CountsColoursSoundsAndGroups) {
    const auto& mats = Data().materials;
    for (const MaterialEntry& m : mats)
        EXPECT_GT(m.line, 0) << "malformed material on line " << -m.line;
    ASSERT_GE(mats.size(), 24u);
    EXPECT_LE(mats.size(), 254u) << "the material count must fit one byte with its terminator";

    std::set<std::string> sounds, firstGroups, ids;
    int translucent = 0;
    for (const MaterialEntry& m : mats) {
        EXPECT_TRUE(ids.insert(std::to_string(m.id)).second) << "material id " << m.id << " used twice";
        EXPECT_GT(m.id, 0);
        EXPECT_GE(m.opacity, 1);
        EXPECT_LE(m.opacity, 255);
        translucent += m.opacity < 255;
        sounds.insert(m.soundClass);
        EXPECT_FALSE(m.groups.empty() || m.groups[0] == '|')
            << "material " << m.id << " names no first group";
        firstGroups.insert(m.groups.substr(0, m.groups.find('|')));
    }
    for (const char* word : {"soft", "organic", "medium", "plastic", "hard", "ceramic", "stone", "crystal",
                             "metal", "magnetic", "tech"})
        EXPECT_TRUE(sounds.count(word)) << "no material has the sound class " << word;
    for (const std::string& s : sounds)
        EXPECT_TRUE(s == "soft" || s == "organic" || s == "medium" || s == "plastic" || s == "hard" ||
                    s == "ceramic" || s == "stone" || s == "crystal" || s == "metal" || s == "magnetic" ||
                    s == "tech")
            << "sound class " << s << " plays no sound";
    EXPECT_GE(translucent, 3) << "glass, ice and crystal need opacity below 255";
    // A group named only in a later slot is never created, so its members would not be listed.
    for (const MaterialEntry& m : mats) {
        std::stringstream names(m.groups);
        std::string g;
        while (std::getline(names, g, '|'))
            EXPECT_TRUE(g == "Common" || g == "debug" || firstGroups.count(g))
                << "material " << m.id << " names group " << g << " that no material creates";
    }
    // Index 1 is the held block's material at start and index 5 the asteroid rock: both opaque.
    EXPECT_EQ(mats[0].opacity, 255);
    EXPECT_EQ(mats[4].opacity, 255);
    EXPECT_EQ(mats[4].soundClass, "stone");
}

TEST(ShippedComponents, FixedRolesAndConsecutiveFamilies) {
    const Shipped& d = Data();
    const auto& comps = d.components;
    for (const ComponentEntry& c : comps)
        EXPECT_GT(c.line, 0) << "malformed component on line " << -c.line;
    ASSERT_GE(comps.size(), 4u);
    EXPECT_LE(comps.size(), 16382u);
    std::set<int> ids;
    for (const ComponentEntry& c : comps)
        EXPECT_TRUE(ids.insert(c.id).second) << "component id " << c.id << " used twice";

    // The reticle graphics are indices 1, 3 and 4; index 2 is the held block at start.
    for (size_t i : {0u, 2u, 3u})
        EXPECT_EQ(comps[i].kind, "debug") << "index " << i + 1;
    EXPECT_EQ(comps[1].id, 2);
    EXPECT_EQ(comps[1].kind, "plating");
    EXPECT_EQ(comps[1].variantOffset, 0);

    // Runs of consecutive entries: the first is a base, the others point back to it, except
    // where a run holds several bases.
    struct Run {
        int first, count;
        bool eachItsOwnBase;
    };
    const Run runs[] = {{10, 5, true},   {20, 5, false},   {30, 2, false},  {40, 4, false},   {45, 2, false},
                        {120, 2, false}, {122, 2, false},  {124, 2, false}, {200, 12, false}, {215, 5, false},
                        {310, 4, false}, {320, 3, false},  {340, 5, false}, {350, 8, false},  {370, 3, false},
                        {420, 4, false}, {3520, 5, false}, {251, 8, false}, {261, 8, false},  {510, 8, false},
                        {520, 8, false}, {530, 8, false},  {560, 8, false}, {570, 8, false},  {580, 8, false},
                        {610, 8, false}, {620, 8, false},  {630, 8, false}};
    for (const Run& r : runs) {
        const ComponentEntry* first = d.Find(r.first);
        ASSERT_NE(first, nullptr) << "component " << r.first << " missing";
        size_t at = d.indexOf.at(r.first);
        ASSERT_LE(at + r.count, comps.size()) << "run from " << r.first;
        for (int k = 0; k < r.count; ++k) {
            const ComponentEntry& c = comps[at + k];
            int want = r.first + k;
            // Pipes 45 and 46 follow the valve and still point back to the pipe base 40.
            int back = (r.first == 45) ? k + 5 : k;
            EXPECT_EQ(c.id, want) << "run from " << r.first << " must be consecutive lines";
            EXPECT_EQ(c.variantOffset, r.eachItsOwnBase ? 0 : -back) << "component " << want;
        }
    }
    // The valve follows the junction and is a base of its own.
    ASSERT_NE(d.Find(44), nullptr);
    EXPECT_EQ(d.indexOf.at(44), d.indexOf.at(43) + 1);
    EXPECT_EQ(d.Find(44)->variantOffset, 0);

    // Components whose rule is chosen by id alone, and the heat states start-up needs.
    for (int id : {9, 70, 80, 83, 94, 240, 250, 270, 330, 360, 362, 450, 550, 551, 600, 601, 800, 850, 900})
        EXPECT_NE(d.Find(id), nullptr) << "component " << id << " missing";
    // The five lamps emit light.
    for (int id = 10; id <= 14; ++id)
        EXPECT_GT(d.Find(id)->light[0] + d.Find(id)->light[1] + d.Find(id)->light[2], 0) << "lamp " << id;
}

TEST(ShippedComponents, FamilyRangesLeaveMemberIdsUnused) {
    const Shipped& d = Data();
    for (auto [lo, hi] : {std::pair{25, 29}, {47, 49}, {314, 319}, {345, 349}})
        for (int id = lo; id <= hi; ++id)
            EXPECT_EQ(d.Find(id), nullptr) << "id " << id << " would join a connection family";
}

TEST(ShippedComponents, KindsWhereTheRulesReadThem) {
    const Shipped& d = Data();
    struct Want {
        int id;
        const char* kind;
    };
    const Want wants[] = {{120, "door"},    {121, "door"},    {122, "airlock"}, {123, "airlock"},
                          {124, "airlock"}, {125, "airlock"}, {2, "plating"},   {250, "platingedg"}};
    for (const Want& w : wants) {
        ASSERT_NE(d.Find(w.id), nullptr) << w.id;
        EXPECT_EQ(d.Find(w.id)->kind, w.kind) << "component " << w.id;
    }
    // Corner-rule families: the edge piece and its corner piece next.
    for (int base : {251, 261, 510, 520, 530, 560, 570, 580, 610, 620, 630}) {
        EXPECT_EQ(d.Find(base)->kind, "platingedg") << base;
        EXPECT_EQ(d.Find(base + 1)->kind, "platingcor") << base + 1;
    }
}

TEST(ShippedComponents, AnimationRingOfThreeOrMoreFrames) {
    const Shipped& d = Data();
    const auto& comps = d.components;
    bool found = false;
    for (size_t start = 0; start < comps.size() && !found; ++start) {
        if (comps[start].overlayOffset <= 0 || (start > 0 && comps[start - 1].overlayOffset > 0)) continue;
        // Follow the links until a negative one closes the ring.
        size_t at = start;
        int frames = 1;
        bool ok = true;
        while (comps[at].overlayOffset > 0 && frames < 64) {
            at += comps[at].overlayOffset;
            ok = ok && at < comps.size() && comps[at].kind == "animation";
            if (!ok) break;
            ++frames;
        }
        ASSERT_TRUE(ok) << "animation from component " << comps[start].id << " leaves the table";
        ASSERT_LT(comps[at].overlayOffset, 0);
        EXPECT_EQ(static_cast<int>(at) + comps[at].overlayOffset, static_cast<int>(start))
            << "the last frame must close the ring to the first";
        found = frames >= 3;
        // The frames after the first are its variants and share its light.
        for (size_t f = start + 1; f <= at; ++f)
            EXPECT_EQ(static_cast<int>(f) + comps[f].variantOffset, static_cast<int>(start));
    }
    EXPECT_TRUE(found) << "no animation ring of three or more frames";
}

TEST(ShippedModels, EveryFileHasTheVoxelHeaderAndSize) {
    for (const ComponentEntry& c : Data().components) {
        std::vector<uint8_t> b = ReadBytes(kConfig + "graphics/components/" + c.graphic + ".3mp");
        ASSERT_EQ(b.size(), 32u + 4 * 4096) << c.graphic;
        EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "3MP") << c.graphic;
        EXPECT_EQ(Int32(b, 3), 2u) << c.graphic;
        for (size_t at : {7u, 11u, 15u})
            EXPECT_EQ(Int32(b, at), 16u) << c.graphic;
        EXPECT_EQ(b[31], 0) << c.graphic;
        int filled = 0;
        for (size_t v = 0; v < 4096; ++v)
            filled += b[32 + 4 * v + 3] != 0;
        EXPECT_GT(filled, 0) << c.graphic << " is empty";
    }
}

TEST(ShippedModels, FullBlocksCloseAllSixFaces) {
    int checked = 0;
    for (const auto& [id, m] : Data().models) {
        if (!HidesFaces(id)) continue;
        ++checked;
        for (int face = 0; face < 6; ++face) {
            auto mask = FaceMask(m, 2, 1, face, 250);
            int open = 256 - Overlap(mask, mask);
            EXPECT_EQ(open, 0) << "component " << id << " face " << face << " has " << open << " open voxels";
        }
    }
    EXPECT_GT(checked, 50);
}

TEST(ShippedModels, SeeThroughPiecesCoverNoFace) {
    for (int id : {21, 22, 330, 550}) {
        auto it = Data().models.find(id);
        ASSERT_NE(it, Data().models.end()) << id;
        for (int face = 0; face < 6; ++face) {
            auto mask = FaceMask(it->second, 2, 1, face, 250);
            EXPECT_LT(Overlap(mask, mask), 256) << "component " << id << " covers face " << face;
        }
    }
}

// Connecting pieces: a block turned the way the connection rules turn it for a neighbour in
// direction d must show voxels on its face toward d where the neighbour shows voxels on its
// face toward -d. Directions: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
TEST(ShippedModels, ConnectingPiecesMeetTheirNeighbours) {
    const auto& models = Data().models;
    const int wireTurn[6] = {4, 4, 2, 2, 1, 1}, pipeTurn[6] = {6, 4, 5, 2, 3, 1},
              arteryTurn[6] = {4, 6, 2, 5, 1, 3};
    auto joins = [&](int idA, int rotA, int spinA, int d, int idB, int rotB, int spinB) {
        auto a = models.find(idA), b = models.find(idB);
        if (a == models.end() || b == models.end()) return 0;
        return Overlap(FaceMask(a->second, rotA, spinA, d), FaceMask(b->second, rotB, spinB, d ^ 1));
    };
    struct Family {
        const char* name;
        const int* turn;
        std::vector<int> straight, ends, junctions;
    };
    const Family families[] = {{"wire", wireTurn, {20, 21, 22}, {}, {23, 24}},
                               {"pipe", pipeTurn, {40, 41, 44, 45}, {42}, {43}},
                               {"bone", pipeTurn, {310}, {311, 312}, {313}},
                               {"artery", arteryTurn, {340}, {341, 342, 343}, {344}}};
    for (const Family& f : families)
        for (int d = 0; d < 6; ++d) {
            int along = f.turn[d];
            for (int a : f.straight) {
                // Straight pieces along the axis of d join each other and every junction.
                for (int b : f.straight)
                    EXPECT_GE(joins(a, along, 0, d, b, along, 0), 4)
                        << f.name << " " << a << "-" << b << " dir " << d;
                for (int j : f.junctions) {
                    EXPECT_GE(joins(a, along, 0, d, j, 1, 0), 4)
                        << f.name << " " << a << " into " << j << " dir " << d;
                    EXPECT_GE(joins(j, 1, 0, d, a, along, 0), 4)
                        << f.name << " " << j << " into " << a << " dir " << d;
                }
                // An end piece whose one neighbour lies in direction -d is turned by -d's entry.
                for (int e : f.ends)
                    EXPECT_GE(joins(a, along, 0, d, e, f.turn[d ^ 1], 0), 4)
                        << f.name << " end " << e << " after " << a << " dir " << d;
            }
        }
    // The pipe bend joins straight pipes in both of its directions.
    const int bends[12][4] = {{0, 2, 6, 3}, {0, 3, 6, 1}, {0, 4, 6, 0}, {0, 5, 6, 2},
                              {1, 2, 4, 1}, {1, 3, 4, 3}, {1, 4, 4, 2}, {1, 5, 4, 0},
                              {2, 4, 3, 3}, {2, 5, 1, 1}, {3, 4, 2, 1}, {3, 5, 2, 3}};
    for (const auto& b : bends)
        for (int k = 0; k < 2; ++k) {
            int d = b[k];
            EXPECT_GE(joins(46, b[2], b[3], d, 40, pipeTurn[d], 0), 4)
                << "bend " << b[0] << "," << b[1] << " dir " << d;
        }
}
