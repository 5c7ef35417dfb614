// Hull models: the hull plating the player starts with, the styled flat platings, the eight
// plated forms of every edge family (sloped edge, corners, slab, rounded and bevelled forms),
// the plain slope, the weathered plating variants and the full structure blocks. Everything is
// painted in the material's colour; full blocks close all six faces.
#include "models.h"
#include "surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Corner-rule families: base id and style.
struct EdgeFamily {
    int base;
    int style;
};
constexpr EdgeFamily kEdgeFamilies[] = {{251, kStyleHull},     {261, kStyleArmour},    {510, kStyleRiveted},
                                        {520, kStylePanel},    {530, kStyleHazard},    {560, kStyleRibbed},
                                        {570, kStyleSmooth},   {580, kStyleTiled},     {610, kStyleTread},
                                        {620, kStylePolished}, {630, kStyleHeatShield}};

// Hull plating worn in one of twelve ways: the seam layout, patches, scorch marks, scratches,
// hatches and vents differ per variant and per face.
Model WeatheredPlating(int variant) {
    Model m = StyledCube(kStyleHull, 200u + variant);
    PaintFaces(m, [&](int face, int u, int v, Voxel cur) {
        uint32_t seed = 977u * variant + 31u * face;
        bool border = u == 0 || v == 0 || u == 15 || v == 15;
        if (border) return cur;
        int layout = variant % 3;
        if ((layout >= 1 && v == 7) || (layout == 2 && u == 7)) return Mat(160);
        if (layout >= 1 && (v == 6 || v == 8) && (u == 3 || u == 11)) return Mat(250);
        // A riveted repair patch on some faces.
        if (variant % 3 == 1 && (face + variant) % 2 == 0) {
            int pu = 3 + static_cast<int>(Hash(face, 1, variant, 5) % 4),
                pv = 2 + static_cast<int>(Hash(face, 2, variant, 5) % 3);
            if (u >= pu && u <= pu + 6 && v >= pv && v <= pv + 3) {
                bool edge = u == pu || u == pu + 6 || v == pv || v == pv + 3;
                return edge ? ((u + v) % 2 ? Mat(245) : Mat(175)) : Mat(192);
            }
        }
        // Scorch marks: dark noise blotches.
        if (variant % 3 == 2) {
            float n = Fractal({u * 0.28f, v * 0.28f, face * 3.1f}, seed, 3);
            if (n > 0.58f) return Mat(static_cast<int>(215 - (n - 0.58f) * 420));
        }
        // Long scratches.
        if (variant % 4 == 3) {
            int line = (u * 2 + v + static_cast<int>(Hash(face, variant, 0, 9) % 16)) % 23;
            if (line == 0 && v > 2 && v < 13) return Mat(248);
        }
        // A small access hatch.
        if ((variant == 0 || variant == 6 || variant == 10) && face % 3 == variant % 3) {
            if (u >= 9 && u <= 13 && v >= 9 && v <= 13) {
                bool edge = u == 9 || u == 13 || v == 9 || v == 13;
                if (edge) return Mat(150);
                return (u == 11 && v == 11) ? Mat(250) : Mat(222);
            }
        }
        // Vent slits.
        if ((variant == 4 || variant == 9) && face % 2 == 0 && u >= 4 && u <= 11 && v >= 9 && v <= 12)
            return (v % 2) ? Rgb(28, 30, 32) : Mat(200);
        return cur;
    });
    return m;
}

// Solid block: an even cube with barely any grain.
Model SolidBlock() {
    Model m;
    Fill(m, Box(0, 0, 0, 15, 15, 15), Mat(226));
    PaintFaces(m, [](int face, int u, int v, Voxel) {
        return Mat(224 + static_cast<int>(Hash(u, v, face, 90) % 8));
    });
    return m;
}

// Smooth block: brightness falls off towards the cube's edges, a soft bevel.
Model SmoothBlock() {
    Model m;
    Fill(m, Box(0, 0, 0, 15, 15, 15), Mat(220));
    PaintFaces(m, [](int, int u, int v, Voxel) {
        int d = std::min(std::min(u, 15 - u), std::min(v, 15 - v));
        static const int ramp[] = {170, 200, 222, 236};
        return Mat(d < 4 ? ramp[d] : 240);
    });
    return m;
}

// Armour block: thick armour plates with a raised central boss.
Model ArmourBlock() {
    Model m = StyledCube(kStyleArmour, 60);
    PaintFaces(m, [](int, int u, int v, Voxel cur) {
        int du = std::abs(2 * u - 15), dv = std::abs(2 * v - 15);
        if (du <= 5 && dv <= 5) return Mat(du <= 1 && dv <= 1 ? 250 : 228);
        if (du <= 7 && dv <= 7) return Mat(160);
        return cur;
    });
    return m;
}

// Reinforced frame block: bright girders along the twelve edges, darker inset plates with an X brace.
Model FrameBlock() {
    Model m;
    Fill(m, Box(0, 0, 0, 15, 15, 15), Mat(170));
    PaintFaces(m, [](int, int u, int v, Voxel) {
        bool beam = u < 3 || v < 3 || u > 12 || v > 12;
        if (beam) {
            bool inner = u == 2 || v == 2 || u == 13 || v == 13;
            return Mat(inner ? 190 : 236);
        }
        if (std::abs(u - v) <= 1 || std::abs(u + v - 15) <= 1) return Mat(212);
        return Mat(150);
    });
    return m;
}

// Floor tiles: large tiles with a raised anti-slip dimple grid.
Model FloorBlock() {
    Model m;
    Fill(m, Box(0, 0, 0, 15, 15, 15), Mat(200));
    PaintFaces(m, [](int face, int u, int v, Voxel) {
        if (u % 8 == 0 || v % 8 == 0) return Mat(140);
        if (u % 2 == 0 && v % 2 == 0) return Mat(245);
        return Mat(212 + static_cast<int>(Hash(u / 8, v / 8, face, 65) % 18));
    });
    return m;
}

// Insulation: quilted padding; stitched seams in a diamond pattern, pillowed brightness between.
Model InsulationBlock() {
    Model m;
    Fill(m, Box(0, 0, 0, 15, 15, 15), Mat(210));
    PaintFaces(m, [](int, int u, int v, Voxel) {
        int a = (u + v) % 8, b = (u - v + 16) % 8;
        if (a == 0 || b == 0) return Mat(150);
        int da = std::min(a, 8 - a), db = std::min(b, 8 - b);
        return Mat(180 + 14 * std::min(da, db));
    });
    return m;
}

int EdgeFamilyStyle(int id, int& form) {
    for (const EdgeFamily& f : kEdgeFamilies)
        if (id >= f.base && id < f.base + 8) {
            form = id - f.base;
            return f.style;
        }
    return -1;
}
} // namespace

Shape PlatedForm(int form) {
    return [form](Vec3 p) {
        int X = static_cast<int>(p.x), Y = static_cast<int>(p.y), Z = static_cast<int>(p.z);
        switch (form) {
        case 0:
            return Z >= Y;
        case 1:
            return (15 - X) + Y + Z >= 30;
        case 2:
            return (15 - X) + Y + Z >= 15;
        case 3:
            return Z >= 8;
        case 4:
            return p.y * p.y + (16 - p.z) * (16 - p.z) <= 256.0f;
        case 5:
            return p.x * p.x + (16 - p.y) * (16 - p.y) + (16 - p.z) * (16 - p.z) <= 256.0f;
        case 6:
            return (15 - Y) + Z >= 5;
        default:
            return (15 - X) + Y >= 5 && (15 - X) + Z >= 5 && Y + Z >= 5;
        }
    };
}

Model BuildHullModel(const ComponentLine& c) {
    int form = 0;
    int style = EdgeFamilyStyle(c.id, form);
    if (style >= 0) return StyledShape(style, PlatedForm(form), static_cast<uint32_t>(c.id));
    if (c.id >= 401 && c.id <= 410) return StyledCube(c.id - 400, static_cast<uint32_t>(c.id));
    if (c.id >= 200 && c.id <= 211) return WeatheredPlating(c.id - 200);
    switch (c.id) {
    case 250:
        return StyledShape(kStyleHull, PlatedForm(0), 250);
    case 60:
        return ArmourBlock();
    case 61:
        return FrameBlock();
    case 65:
        return FloorBlock();
    case 67:
        return InsulationBlock();
    case 90:
        return SolidBlock();
    case 91:
        return SmoothBlock();
    default:
        return StyledCube(kStyleHull, 2);
    }
}
