// Natural models: the five asteroid rocks (closed cubes whose lumps, craters, strata, cracks and
// veins are painted in shade and a little colour, continuous across the cube's edges), the five
// crystal clusters (faceted hexagonal crystals on a rock base at -Y), and the three heat states:
// a molten puddle, a vapour cloud and a closed resolidified lump.
#include "models.h"
#include "surface.h"

#include <algorithm>
#include <cmath>

namespace {
// The nearest and second-nearest of jittered feature points on a grid of the given cell size.
struct Cells {
    float nearest = 1e9f, second = 1e9f;
    Vec3 centre;
    uint32_t id = 0;
};

Cells NearestCells(Vec3 p, float size, uint32_t seed) {
    Cells c;
    int gx = static_cast<int>(std::floor(p.x / size)), gy = static_cast<int>(std::floor(p.y / size)),
        gz = static_cast<int>(std::floor(p.z / size));
    for (int i = gx - 1; i <= gx + 1; ++i)
        for (int j = gy - 1; j <= gy + 1; ++j)
            for (int k = gz - 1; k <= gz + 1; ++k) {
                Vec3 f{(i + Hash01(i, j, k, seed)) * size, (j + Hash01(i, j, k, seed + 1)) * size,
                       (k + Hash01(i, j, k, seed + 2)) * size};
                float d = Length(p - f);
                if (d < c.nearest) {
                    c.second = c.nearest;
                    c.nearest = d;
                    c.centre = f;
                    c.id = Hash(i, j, k, seed + 3);
                } else if (d < c.second) {
                    c.second = d;
                }
            }
    return c;
}

int Level(float v) {
    return std::clamp(static_cast<int>(v), 20, 255);
}

// Lumpy rock: rounded cobbles, bright on top of each lump and dark between them.
Voxel LumpyRock(int x, int y, int z) {
    Vec3 p = VoxelCentre(x, y, z);
    Cells c = NearestCells(p, 6.0f, 215);
    float dome = 1.0f - std::clamp(c.nearest / 5.0f, 0.0f, 1.0f);
    float tone = (c.id % 40) - 20.0f;
    float grain = 24 * (Fractal(p * 0.5f, 216, 2) - 0.5f);
    if (c.second - c.nearest < 0.7f) return Mat(Level(128 + grain));
    return Mat(Level(150 + 95 * dome + tone + grain));
}

// Cratered rock: a grainy surface with craters, dark floors and bright rims.
Voxel CrateredRock(int x, int y, int z) {
    Vec3 p = VoxelCentre(x, y, z);
    float base = 175 + 60 * (Fractal(p * 0.3f, 217, 3) - 0.5f);
    static const Vec3 craters[] = {{4, 15, 5}, {12, 16, 11}, {16, 6, 4}, {9, 4, 16}, {0, 10, 12},
                                   {3, 0, 9},  {15, 12, 16}, {11, 9, 0}, {5, 6, 0}};
    static const float radii[] = {3.5f, 2.5f, 4.0f, 3.0f, 2.8f, 4.2f, 2.2f, 3.2f, 2.0f};
    for (int i = 0; i < 9; ++i) {
        float d = Length(p - craters[i]);
        if (d < radii[i] * 0.75f) return Mat(Level(base - 70 + 20 * d / radii[i]));
        if (d < radii[i]) return Mat(Level(base + 55));
    }
    if (Hash(x, y, z, 218) % 23 == 0) return Mat(Level(base - 45));
    return Mat(Level(base));
}

// Layered rock: tilted strata of alternating shade with rusty and pale bands.
Voxel LayeredRock(int x, int y, int z) {
    Vec3 p = VoxelCentre(x, y, z);
    float s = Dot(p, Normalize({0.25f, 1.0f, 0.15f})) + 2.5f * Fractal(p * 0.18f, 219, 2);
    int band = static_cast<int>(std::floor(s / 2.6f));
    uint32_t h = Hash(band, 0, 0, 220);
    float grain = 20 * (ValueNoise(p * 0.9f, 221) - 0.5f);
    if (h % 7 == 0) return Rgb(Level(150 + grain), Level(96 + grain), Level(62 + grain));
    if (h % 7 == 1) return Mat(Level(230 + grain));
    return Mat(Level(140 + static_cast<int>(h % 70) + grain));
}

// Cracked rock: plates separated by dark fissures.
Voxel CrackedRock(int x, int y, int z) {
    Vec3 p = VoxelCentre(x, y, z);
    Cells c = NearestCells(p, 7.0f, 222);
    if (c.second - c.nearest < 0.55f) return Rgb(30, 28, 26);
    if (c.second - c.nearest < 1.2f) return Mat(130);
    return Mat(Level(170 + (c.id % 50) + 30 * (Fractal(p * 0.4f, 223, 2) - 0.5f)));
}

// Veined rock: grainy stone crossed by metallic veins and glinting crystal specks.
Voxel VeinedRock(int x, int y, int z) {
    Vec3 p = VoxelCentre(x, y, z);
    float vein = std::fabs(Fractal(p * 0.09f, 224, 2) - 0.5f);
    if (vein < 0.012f) return (Hash(x, y, z, 225) % 3) ? Rgb(206, 166, 76) : Rgb(246, 218, 130);
    if (vein < 0.026f) return Mat(120);
    if (Hash(x, y, z, 226) % 41 == 0) return Rgb(180, 220, 255);
    return Mat(Level(165 + 70 * (Fractal(p * 0.35f, 227, 3) - 0.5f)));
}

Model Rock(int kind) {
    static Voxel (*const painters[5])(int, int, int) = {LumpyRock, CrateredRock, LayeredRock, CrackedRock,
                                                        VeinedRock};
    Model m;
    Fill(m, Box(0, 0, 0, 15, 15, 15), painters[kind]);
    return m;
}

// One hexagonal crystal: a prism from base along axis with a pyramid tip.
struct Crystal {
    Vec3 base, axis;
    float length, radius;
};

// 0 outside, otherwise 1 + the facet (0..5) facing the point, 7 near the tip.
int CrystalFacet(const Crystal& c, Vec3 p) {
    Vec3 d = p - c.base;
    float t = Dot(d, c.axis);
    if (t < -1.0f || t > c.length) return 0;
    Vec3 q = d - c.axis * t;
    Vec3 e0 = Normalize(Cross(c.axis, std::fabs(c.axis.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 0, 1}));
    Vec3 e1 = Cross(c.axis, e0);
    float best = -1e9f;
    int facet = 0;
    for (int i = 0; i < 6; ++i) {
        float a = i * 1.0472f;
        float s = Dot(q, e0 * std::cos(a) + e1 * std::sin(a));
        if (s > best) {
            best = s;
            facet = i;
        }
    }
    float tip = c.radius * 2.6f;
    float r = c.radius * std::clamp((c.length - t) / tip, 0.0f, 1.0f);
    if (best > r) return 0;
    return t > c.length - tip * 0.5f ? 7 : 1 + facet;
}

Model Crystals(int kind) {
    Model m;
    const uint32_t seed = 3520u + 31u * kind;
    Fill(m, NoiseBlob({8, -2.0f, 8}, 6.5f + kind * 0.4f, 0.5f, 0.4f, seed), [](int x, int y, int z) {
        int v = 70 + static_cast<int>(Hash(x, y, z, 3530) % 30);
        return Rgb(v, v - 4, v - 8);
    });
    int count = 3 + kind;
    for (int i = 0; i < count; ++i) {
        float lean = i == 0 ? 0.15f : 0.3f + 0.6f * Hash01(i, 0, kind, seed);
        float turn = 6.2832f * (i / static_cast<float>(count)) + Hash01(i, 1, kind, seed);
        Vec3 axis = Normalize({lean * std::cos(turn), 1.0f, lean * std::sin(turn)});
        float spread = i == 0 ? 0.0f : 2.5f;
        float bx = 8 + spread * std::cos(turn), bz = 8 + spread * std::sin(turn);
        float length = i == 0 ? 14.5f - kind * 0.8f : 7.0f + 5.0f * Hash01(i, 4, kind, seed);
        float radius = i == 0 ? 1.9f : 1.0f + 0.6f * Hash01(i, 5, kind, seed);
        Crystal c{{bx, 0.5f, bz}, axis, length, radius};
        Fill(
            m, [c](Vec3 p) { return CrystalFacet(c, p) != 0; },
            [c](int x, int y, int z) {
                int f = CrystalFacet(c, VoxelCentre(x, y, z));
                static const int facetShade[8] = {0, 196, 236, 252, 214, 180, 164, 255};
                return Mat(facetShade[f]);
            });
    }
    return m;
}

// Melted: a molten puddle on the -Y face, glossy on top with glowing seams.
Model Melted() {
    Model m;
    Fill(
        m,
        [](Vec3 p) {
            float dx = p.x - 8.0f, dz = p.z - 8.0f;
            float edge = 6.5f + 2.5f * Fractal({p.x * 0.25f, 0, p.z * 0.25f}, 800, 2);
            float r = std::sqrt(dx * dx + dz * dz);
            if (r > edge) return false;
            float h = 1.0f + 3.0f * (1.0f - r / edge) + 1.5f * ValueNoise({p.x * 0.4f, 0, p.z * 0.4f}, 801);
            return p.y <= h;
        },
        [](int x, int y, int z) {
            float seam = std::fabs(Fractal({x * 0.3f, 0, z * 0.3f}, 802, 2) - 0.5f);
            if (seam < 0.04f) return Rgb(255, 150, 46);
            return Mat(200 + 14 * y);
        });
    PaintSurface(m, [&](int x, int y, int z, Vec3 n) {
        Voxel cur = Get(m, x, y, z);
        if (cur.a != kMaterialAlpha || n.y <= 0) return cur;
        return (Hash(x, y, z, 803) % 9 == 0) ? Mat(255) : Mat(236);
    });
    return m;
}

// Boiled: a drifting cloud of see-through vapour puffs.
Model Boiled() {
    Model m;
    Fill(
        m,
        [](Vec3 p) {
            float d = Length(p - Vec3{8, 8, 8});
            float density = Fractal(p * 0.22f, 850, 3) - d * 0.035f;
            return density > 0.30f;
        },
        [](int x, int y, int z) {
            float n = Fractal(VoxelCentre(x, y, z) * 0.22f, 850, 3);
            int a = std::clamp(static_cast<int>(40 + 260 * (n - 0.3f)), 30, 140);
            int v = 200 + static_cast<int>(Hash(x, y, z, 851) % 40);
            return Rgb(v, v, v + 10 > 255 ? 255 : v + 10, a);
        });
    return m;
}

// Solidified: a closed cube of resolidified material with flow ripples and a crazed crust.
Model Solidified() {
    Model m;
    Fill(m, Box(0, 0, 0, 15, 15, 15), [](int x, int y, int z) {
        Vec3 p = VoxelCentre(x, y, z);
        Cells c = NearestCells(p, 5.0f, 900);
        if (c.second - c.nearest < 0.6f) return Mat(120);
        float warp = 3.0f * Fractal(p * 0.15f, 901, 2);
        float ripple = 0.5f + 0.5f * std::sin((p.y + warp) * 1.3f);
        return Mat(Level(170 + 60 * ripple));
    });
    return m;
}
} // namespace

Model BuildNatureModel(const ComponentLine& c) {
    if (c.id >= 215 && c.id <= 219) return Rock(c.id - 215);
    if (c.id >= 3520 && c.id <= 3524) return Crystals(c.id - 3520);
    if (c.id == 800) return Melted();
    if (c.id == 850) return Boiled();
    return Solidified();
}
