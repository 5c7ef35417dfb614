// The orientation sheet: small scenes of placed blocks, each turned the way the game's placement
// rules turn it, so that a person can check that connecting pieces join: wire, pipe, bone and
// artery runs with ends, bends and junctions; plated boxes with their edges and corners; doors
// and airlocks in a wall, the cryo pod and the heart; a lamp among rocks. The piece choices and
// turns below restate the game's rules for the finished layout (every neighbour already placed).
#include "generators.h"
#include "models.h"
#include "render.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {
using Cell = std::tuple<int, int, int>;

struct Placed {
    int x, y, z, id, rotation, spin, material;
};

// Directions in the rules' neighbour order: +x, -x, +y, -y, +z, -z.
constexpr int kStep[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Connection rule turns per direction.
constexpr int kWireTurn[6] = {4, 4, 2, 2, 1, 1};
constexpr int kPipeTurn[6] = {6, 4, 5, 2, 3, 1};
constexpr int kArteryTurn[6] = {4, 6, 2, 5, 1, 3};

struct Links {
    int rotation = 1, count[3] = {0, 0, 0}, n = 0;
    std::vector<int> dirs;
    bool Straight() const {
        return (count[0] == 0 || count[1] == 0) && ((count[0] == 0 && count[1] == 0) || count[2] == 0);
    }
};

Links Connect(const std::set<Cell>& members, int x, int y, int z, const int* turn) {
    Links l;
    for (int d = 0; d < 6; ++d)
        if (members.count({x + kStep[d][0], y + kStep[d][1], z + kStep[d][2]})) {
            l.rotation = turn[d];
            l.count[d / 2]++;
            l.n++;
            l.dirs.push_back(d);
        }
    return l;
}

// The pipe bend's turn for its two directions.
void BendTurn(int a, int b, int& rotation, int& spin) {
    static const std::map<std::pair<int, int>, std::pair<int, int>> table = {
        {{0, 2}, {6, 3}}, {{0, 3}, {6, 1}}, {{0, 4}, {6, 0}}, {{0, 5}, {6, 2}},
        {{1, 2}, {4, 1}}, {{1, 3}, {4, 3}}, {{1, 4}, {4, 2}}, {{1, 5}, {4, 0}},
        {{2, 4}, {3, 3}}, {{2, 5}, {1, 1}}, {{3, 4}, {2, 1}}, {{3, 5}, {2, 3}}};
    auto it = table.find({std::min(a, b), std::max(a, b)});
    rotation = it->second.first;
    spin = it->second.second;
}

void AddWire(std::vector<Placed>& out, const std::set<Cell>& wires, const std::set<Cell>& walls,
             int material) {
    for (auto [x, y, z] : wires) {
        Links l = Connect(wires, x, y, z, kWireTurn);
        Links w = Connect(walls, x, y, z, kWireTurn);
        int id = 23, rotation = 1;
        if (w.n >= 4)
            id = 24;
        else if (l.Straight() && l.n != 1) {
            id = 20 + (x + y + z) % 3;
            rotation = l.rotation;
        }
        out.push_back({x, y, z, id, rotation, 0, material});
    }
}

void AddPipe(std::vector<Placed>& out, const std::set<Cell>& pipes, const std::set<Cell>& walls,
             const std::set<Cell>& valves, int material) {
    for (auto [x, y, z] : pipes) {
        Links l = Connect(pipes, x, y, z, kPipeTurn);
        Links w = Connect(walls, x, y, z, kPipeTurn);
        int id = 40, rotation = l.rotation, spin = 0;
        if (valves.count({x, y, z}))
            id = 44;
        else if (w.n >= 4)
            id = 45;
        else if (l.n < 2)
            id = 42;
        else if (l.n == 2 && l.Straight())
            id = 40 + (x + z) % 2;
        else if (l.n == 2) {
            id = 46;
            BendTurn(l.dirs[0], l.dirs[1], rotation, spin);
        }
        if (l.n >= 3 && id != 44) {
            id = 43;
            rotation = 1;
        }
        out.push_back({x, y, z, id, rotation, spin, material});
    }
}

void AddBone(std::vector<Placed>& out, const std::set<Cell>& bones, int material) {
    for (auto [x, y, z] : bones) {
        Links l = Connect(bones, x, y, z, kPipeTurn);
        int id = l.n < 2 ? 311 + (x + y + z) % 2 : 310, rotation = l.rotation;
        if (!l.Straight()) {
            id = 313;
            rotation = 1;
        }
        out.push_back({x, y, z, id, rotation, 0, material});
    }
}

void AddArtery(std::vector<Placed>& out, const std::set<Cell>& arteries, int material) {
    for (auto [x, y, z] : arteries) {
        Links l = Connect(arteries, x, y, z, kArteryTurn);
        int id = l.n < 2 ? 341 + (x + y + z) % 3 : 340, rotation = l.rotation;
        if (!l.Straight()) {
            id = 344;
            rotation = 1;
        }
        out.push_back({x, y, z, id, rotation, 0, material});
    }
}

// A solid box of plating whose edge and corner cells take the corner rule's pieces: the edge
// piece (base) and the corner piece (base + 1), turned by the plating and edges around them.
void AddPlatedBox(std::vector<Placed>& out, int x0, int y0, int z0, int nx, int ny, int nz, int flatId,
                  int edgeBase, int material) {
    // Which cells are edges (2 axes on the box surface) or corners (3).
    auto onEnds = [&](int x, int y, int z) {
        return (x == x0 || x == x0 + nx - 1) + (y == y0 || y == y0 + ny - 1) + (z == z0 || z == z0 + nz - 1);
    };
    auto inBox = [&](int x, int y, int z) {
        return x >= x0 && y >= y0 && z >= z0 && x < x0 + nx && y < y0 + ny && z < z0 + nz;
    };
    // (x bit, y bit, z bit) of the classified neighbours -> Rotation, Spin and whether the corner piece.
    static const std::map<std::tuple<int, int, int>, std::tuple<int, int, int>> corner = {
        {{0, -1, -1}, {0, 1, 3}}, {{0, -1, 1}, {0, 2, 1}},   {{0, 1, -1}, {0, 1, 1}},
        {{0, 1, 1}, {0, 3, 3}},   {{-1, 0, -1}, {0, 1, 2}},  {{-1, 0, 1}, {0, 3, 0}},
        {{-1, -1, 0}, {0, 2, 2}}, {{-1, -1, -1}, {1, 3, 0}}, {{-1, -1, 1}, {1, 6, 0}},
        {{-1, 1, 0}, {0, 4, 1}},  {{-1, 1, -1}, {1, 2, 2}},  {{-1, 1, 1}, {1, 1, 2}},
        {{1, 0, -1}, {0, 1, 0}},  {{1, 0, 1}, {0, 3, 2}},    {{1, -1, 0}, {0, 2, 0}},
        {{1, -1, -1}, {1, 3, 1}}, {{1, -1, 1}, {1, 1, 0}},   {{1, 1, 0}, {0, 5, 0}},
        {{1, 1, -1}, {1, 2, 3}},  {{1, 1, 1}, {1, 1, 1}}};
    for (int x = x0; x < x0 + nx; ++x)
        for (int y = y0; y < y0 + ny; ++y)
            for (int z = z0; z < z0 + nz; ++z) {
                int ends = onEnds(x, y, z);
                if (ends < 2) {
                    out.push_back({x, y, z, flatId, 2, 1, material});
                    continue;
                }
                // Per axis the + neighbour if there is one, else the - neighbour; its kind decides.
                int bits[3] = {0, 0, 0}, plating = 0, edges = 0;
                for (int a = 0; a < 3; ++a) {
                    int p[3] = {x, y, z}, q[3] = {x, y, z};
                    p[a] += 1;
                    q[a] -= 1;
                    int sign = inBox(p[0], p[1], p[2]) ? 1 : (inBox(q[0], q[1], q[2]) ? -1 : 0);
                    if (!sign) continue;
                    int c[3] = {x, y, z};
                    c[a] += sign;
                    // Face cells are plating, edge cells edge pieces; corner pieces count for nothing.
                    int kind = onEnds(c[0], c[1], c[2]);
                    bits[a] = sign;
                    if (kind < 2)
                        plating |= 1 << a;
                    else if (kind == 2)
                        edges |= 1 << a;
                }
                int mask = 0;
                if (std::popcount(static_cast<unsigned>(plating)) >= 2)
                    mask = plating;
                else if (std::popcount(static_cast<unsigned>(edges)) >= 2)
                    mask = plating | edges;
                int key[3];
                for (int a = 0; a < 3; ++a)
                    key[a] = (mask >> a) & 1 ? bits[a] : 0;
                auto it = corner.find({key[0], key[1], key[2]});
                if (it == corner.end()) continue;
                auto [next, rotation, spin] = it->second;
                out.push_back({x, y, z, edgeBase + next, rotation, spin, material});
            }
}

// Multi-block object at p: x from p.x, y from p.y + Y - 1 down, z from p.z; consecutive parts.
void AddObject(std::vector<Placed>& out, int px, int py, int pz, int sx, int sy, int sz, int firstId,
               int material) {
    int id = firstId;
    for (int x = px; x < px + sx; ++x)
        for (int y = py + sy - 1; y >= py; --y)
            for (int z = pz; z < pz + sz; ++z)
                out.push_back({x, y, z, id++, 3, 0, material});
}

struct Scene {
    std::vector<Placed> blocks;
    int nx, ny, nz;
    float scale;
};

std::vector<Scene> Scenes() {
    std::vector<Scene> scenes;
    {
        // Wires: a run along x with a branch up and one along z, ending at a plated wall that the
        // last wire passes through.
        Scene s{{}, 5, 4, 4, 6.5f};
        std::set<Cell> walls,
            wires = {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {2, 2, 1}, {2, 3, 1}, {1, 1, 2}, {1, 1, 3}};
        AddWire(s.blocks, wires, walls, 4);
        scenes.push_back(s);
    }
    {
        // A wire running into a plated wall: inside the wall it becomes the wall piece.
        Scene s{{}, 5, 4, 5, 6.5f};
        std::set<Cell> walls, wires = {{3, 1, 0}, {3, 1, 1}, {3, 1, 2}, {3, 1, 3}, {2, 1, 1}, {1, 1, 1}};
        for (int x = 2; x <= 4; ++x)
            for (int y = 0; y <= 2; ++y)
                if (!(x == 3 && y == 1)) {
                    s.blocks.push_back({x, y, 3, 2, 2, 1, 1});
                    walls.insert({x, y, 3});
                }
        AddWire(s.blocks, wires, walls, 4);
        scenes.push_back(s);
    }
    {
        // Pipes: a run along x with a valve, a bend up, a junction and a bend into z.
        Scene s{{}, 5, 4, 4, 6.5f};
        std::set<Cell> walls, pipes = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0},
                                       {2, 2, 0}, {3, 3, 0}, {3, 2, 1}, {3, 2, 2}, {4, 2, 2}};
        AddPipe(s.blocks, pipes, walls, {{1, 0, 0}}, 1);
        scenes.push_back(s);
    }
    {
        // Bones and arteries, each a run with a turn.
        Scene s{{}, 5, 3, 4, 6.5f};
        AddBone(s.blocks, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}}, 22);
        AddArtery(s.blocks, {{0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {3, 0, 2}, {3, 0, 3}, {3, 1, 2}}, 21);
        scenes.push_back(s);
    }
    {
        Scene s{{}, 5, 3, 4, 6.5f};
        AddPlatedBox(s.blocks, 0, 0, 0, 5, 3, 4, 2, 251, 1);
        scenes.push_back(s);
    }
    {
        Scene s{{}, 5, 3, 4, 6.5f};
        AddPlatedBox(s.blocks, 0, 0, 0, 5, 3, 4, 402, 510, 30);
        scenes.push_back(s);
    }
    {
        // A wall with a door, an airlock and an organic airlock in it, and a cryo pod in front.
        Scene s{{}, 7, 3, 3, 5.0f};
        for (int x = 0; x < 7; ++x)
            for (int y = 0; y < 3; ++y)
                if (!((x == 1 || x == 3 || x == 5) && y < 2)) s.blocks.push_back({x, y, 0, 2, 2, 1, 33});
        AddObject(s.blocks, 1, 0, 0, 1, 2, 1, 120, 33);
        AddObject(s.blocks, 3, 0, 0, 1, 2, 1, 122, 33);
        AddObject(s.blocks, 5, 0, 0, 1, 2, 1, 124, 21);
        AddObject(s.blocks, 6, 0, 1, 1, 1, 2, 30, 33);
        scenes.push_back(s);
    }
    {
        Scene s{{}, 2, 2, 2, 11.0f};
        AddObject(s.blocks, 0, 0, 0, 2, 2, 2, 350, 21);
        scenes.push_back(s);
    }
    {
        // A lamp among asteroid rocks turned at random, as a new asteroid is grown.
        Scene s{{}, 3, 3, 3, 8.0f};
        s.blocks.push_back({1, 1, 1, 10, 2, 1, 5});
        int k = 0;
        for (int x = 0; x <= 2; ++x)
            for (int y = 0; y <= 2; ++y)
                for (int z = 0; z <= 2; ++z) {
                    if ((x == 1 && y == 1 && z == 1) || (x + y + z) % 2 == 1 || (x == 2 && y == 2 && z == 2))
                        continue;
                    s.blocks.push_back({x, y, z, 215 + k % 5, 1 + (k * 7) % 6, (k * 3) % 4, 5});
                    ++k;
                }
        scenes.push_back(s);
    }
    return scenes;
}
} // namespace

int WriteOrientationSheet(const std::string& sourceDir, const std::string& pngPath) {
    std::vector<ComponentLine> lines;
    std::vector<MaterialLine> materials;
    if (!ReadComponents(sourceDir + "/config/text/components", lines) ||
        !ReadMaterials(sourceDir + "/config/text/materials", materials))
        return 0;
    std::map<int, Model> models;
    for (const ComponentLine& c : lines)
        BuildComponentModel(c, models[c.id]);
    std::vector<Scene> scenes = Scenes();
    const int columns = 2, tileW = 900, tileH = 720;
    int rows = (static_cast<int>(scenes.size()) + columns - 1) / columns;
    Image img(columns * tileW, rows * tileH, 30, 33, 40);
    for (size_t i = 0; i < scenes.size(); ++i) {
        const Scene& s = scenes[i];
        Volume vol(s.nx * 16, s.ny * 16, s.nz * 16);
        for (const Placed& p : s.blocks) {
            auto it = models.find(p.id);
            if (it == models.end() || p.material < 1 || p.material > static_cast<int>(materials.size())) {
                std::fprintf(stderr, "makeassets: orientation scene %zu needs component %d\n", i + 1, p.id);
                return 0;
            }
            PlaceBlock(vol, it->second, materials[p.material - 1], p.x, p.y, p.z, p.rotation, p.spin);
        }
        int tx = static_cast<int>(i % columns) * tileW, ty = static_cast<int>(i / columns) * tileH;
        RenderVolume(vol, img, tx, ty + 14, tileW, tileH - 14, s.scale);
        DrawDigits(img, tx + 8, ty + 6, std::to_string(i + 1), 3, 235, 220, 120);
    }
    return WritePng(pngPath, img);
}
