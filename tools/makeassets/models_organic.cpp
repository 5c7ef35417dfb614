// Organic models, coloured by the material (flesh, bone) with painted veins and blood: bones
// and arteries (straight along Y; bone ends meet their neighbour at -Y, artery ends at +Y;
// junctions reach all faces), tissue blocks (closed cubes), the membrane, the heart (a 2 x 2 x 2
// object), muscle, tendon, fungus and the organic airlock (a 1 x 2 x 1 object).
#include "models.h"
#include "surface.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kCentre = 8.0f;
constexpr float kBoneRadius = 2.4f;
constexpr float kArteryOuter = 3.2f;
constexpr float kArteryLumen = 1.8f;

const Voxel kBlood = Rgb(140, 14, 22);
const Voxel kVein = Rgb(112, 22, 34);
const Voxel kBlueVein = Rgb(86, 58, 120);
const Voxel kFat = Rgb(226, 200, 130);

float AxisDistance(Vec3 p, int axis) {
    float u = (axis == 0 ? p.y : p.x) - kCentre, v = (axis == 2 ? p.y : p.z) - kCentre;
    return std::sqrt(u * u + v * v);
}

// Porous bone: material brightness with fine pits.
Voxel BoneVoxel(int x, int y, int z) {
    float n = Fractal({x * 0.5f, y * 0.5f, z * 0.5f}, 310, 2);
    if (Hash01(x, y, z, 311) < 0.07f) return Mat(170);
    return Mat(static_cast<int>(205 + 40 * n));
}

// Living tissue: mottled material brightness and a few veins.
Voxel FleshVoxel(int x, int y, int z, uint32_t seed) {
    Vec3 p{x * 0.3f, y * 0.3f, z * 0.3f};
    float vein = std::fabs(Fractal(p, seed, 3) - 0.5f);
    if (vein < 0.025f) return kVein;
    return Mat(static_cast<int>(170 + 70 * Fractal(p * 1.7f, seed + 7, 2)));
}

// The bone shaft along an axis: slightly waisted, equal radius at both faces.
Shape BoneShaft(int axis, float from, float to) {
    return [=](Vec3 p) {
        float a = axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
        if (a < from || a >= to) return false;
        float r = kBoneRadius - 0.35f * std::sin(a / 16.0f * 3.14159f);
        return AxisDistance(p, axis) <= r;
    };
}

Model Bone(int piece) {
    Model m;
    switch (piece) {
    case 0:
        Fill(m, BoneShaft(1, 0, 16), BoneVoxel);
        break;
    case 1:
        Fill(m, BoneShaft(1, 0, 10), BoneVoxel);
        Fill(m, Union(Sphere({5.8f, 11.0f, kCentre}, 3.2f), Sphere({10.2f, 11.0f, kCentre}, 3.2f)),
             BoneVoxel);
        Fill(m, Cylinder(1, kCentre, kCentre, 2.8f, 8, 11), BoneVoxel);
        Carve(m, Box(7, 13, 5, 8, 15, 10));
        break;
    case 2:
        Fill(m, BoneShaft(1, 0, 10), BoneVoxel);
        Fill(m, Cylinder(1, kCentre, kCentre, 2.0f, 9, 11), BoneVoxel);
        Fill(m, Sphere({kCentre, 11.6f, kCentre}, 3.9f), BoneVoxel);
        break;
    default:
        for (int axis = 0; axis < 3; ++axis)
            Fill(m, BoneShaft(axis, 0, 16), BoneVoxel);
        Fill(m, NoiseBlob({kCentre, kCentre, kCentre}, 4.6f, 0.45f, 0.55f, 313), BoneVoxel);
        break;
    }
    return m;
}

// Artery walls: flesh with streaks along the vessel; the lumen is filled with blood.
Painter ArteryPainter(int axis) {
    return [axis](int x, int y, int z) {
        Vec3 p = VoxelCentre(x, y, z);
        if (AxisDistance(p, axis) <= kArteryLumen) return kBlood;
        float along = axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
        float across =
            std::atan2(axis == 2 ? p.y - kCentre : p.z - kCentre, axis == 0 ? p.y - kCentre : p.x - kCentre);
        float streak = ValueNoise({across * 2.2f, along * 0.25f, static_cast<float>(axis)}, 340);
        if (streak > 0.74f) return kVein;
        return Mat(static_cast<int>(185 + 55 * streak));
    };
}

Model Artery(int piece) {
    Model m;
    const Painter paint = ArteryPainter(1);
    switch (piece) {
    case 0:
        Fill(m, Cylinder(1, kCentre, kCentre, kArteryOuter, 0, 16), paint);
        break;
    case 1:
        // Tapering end: from the +Y face down to a rounded tip.
        Fill(
            m,
            [](Vec3 p) {
                if (p.y < 3.0f) return false;
                float t = std::clamp((p.y - 3.0f) / 12.5f, 0.0f, 1.0f);
                return AxisDistance(p, 1) <= kArteryOuter * std::pow(t, 0.55f) + 0.3f;
            },
            paint);
        break;
    case 2:
        Fill(m, Cylinder(1, kCentre, kCentre, kArteryOuter, 9, 16), paint);
        Fill(m, NoiseBlob({kCentre, 6.0f, kCentre}, 4.6f, 0.25f, 0.5f, 342), [&](int x, int y, int z) {
            Vec3 d = VoxelCentre(x, y, z) - Vec3{kCentre, 6.0f, kCentre};
            return Length(d) < 3.0f ? kBlood : paint(x, y, z);
        });
        break;
    case 3:
        Fill(m, Cylinder(1, kCentre, kCentre, kArteryOuter, 9, 16), paint);
        for (Vec3 tip : {Vec3{2.5f, 1.5f, 3.0f}, Vec3{13.0f, 2.0f, 5.0f}, Vec3{7.0f, 1.0f, 13.5f},
                         Vec3{12.0f, 5.0f, 12.5f}})
            Fill(m, Rod({kCentre, 9.5f, kCentre}, tip, 1.0f), kVein);
        Fill(m, Sphere({kCentre, 9.0f, kCentre}, 2.6f), paint);
        break;
    default:
        for (int axis = 0; axis < 3; ++axis)
            Fill(m, Cylinder(axis, kCentre, kCentre, kArteryOuter, 0, 16), ArteryPainter(axis));
        Fill(m, NoiseBlob({kCentre, kCentre, kCentre}, 5.2f, 0.35f, 0.45f, 344),
             [](int x, int y, int z) { return FleshVoxel(x, y, z, 344); });
        // The lumens stay open through the node.
        for (int axis = 0; axis < 3; ++axis)
            Fill(m, Cylinder(axis, kCentre, kCentre, kArteryLumen, 0, 16), kBlood);
        break;
    }
    return m;
}

// Tissue blocks: 0 mottled, 1 striated with veins, 2 fatty lobes.
Model Tissue(int kind) {
    Model m;
    Fill(m, Box(0, 0, 0, 15, 15, 15), Mat(190));
    PaintFaces(m, [kind](int face, int u, int v, Voxel) {
        int x, y, z;
        FacePosition(face, u, v, x, y, z);
        switch (kind) {
        case 0:
            return FleshVoxel(x, y, z, 320);
        case 1: {
            float n = ValueNoise({x * 0.2f, y * 1.1f, z * 0.2f}, 321);
            if (std::fabs(Fractal({x * 0.25f, y * 0.25f, z * 0.25f}, 322, 3) - 0.5f) < 0.03f) return kVein;
            return Mat(static_cast<int>(165 + 80 * n));
        }
        default: {
            // Lobes: the nearest of hashed points per 5-voxel cell; borders darker, some lobes fat.
            float best = 1e9f, second = 1e9f;
            uint32_t bestHash = 0;
            for (int i = -1; i <= 4; ++i)
                for (int j = -1; j <= 4; ++j) {
                    uint32_t h = Hash(i, j, face, 323);
                    float cu = i * 5.0f + (h % 50) / 10.0f, cv = j * 5.0f + ((h >> 8) % 50) / 10.0f;
                    float d = std::hypot(u + 0.5f - cu, v + 0.5f - cv);
                    if (d < best) {
                        second = best;
                        best = d;
                        bestHash = h;
                    } else if (d < second) {
                        second = d;
                    }
                }
            if (second - best < 0.9f) return Mat(140);
            if ((bestHash >> 16) % 3 == 0) return kFat;
            return Mat(static_cast<int>(200 + (bestHash >> 20) % 40 - best * 4));
        }
        }
    });
    return m;
}

// Membrane: a see-through veined skin across the middle of the cell, hiding no face.
Model Membrane() {
    Model m;
    Fill(m, Box(0, 7, 0, 15, 8, 15), [](int x, int y, int z) {
        float vein = std::fabs(Fractal({x * 0.22f, 0.5f, z * 0.22f}, 330, 3) - 0.5f);
        if (vein < 0.035f) return Rgb(160, 40, 60, 210);
        return y == 7 ? Rgb(236, 160, 170, 110) : Rgb(220, 140, 150, 120);
    });
    return m;
}

// The heart, 32 x 32 x 32 in placed orientation: two ventricles, two atria, the aorta and the
// pulmonary trunk leaving upwards, a vena cava, coronary vessels and patches of fat.
Voxel HeartVoxel(int x, int y, int z) {
    Vec3 p = VoxelCentre(x, y, z);
    Shape aorta = Union(Rod({15, 20, 16}, {15, 28, 16}, 3.6f), Rod({15, 28, 16}, {7, 29, 17}, 3.2f));
    Shape pulmonary = Rod({19, 20, 12}, {24, 29, 9}, 3.0f);
    Shape cava = Rod({8, 18, 21}, {6, 30, 22}, 2.7f);
    if (aorta(p) || pulmonary(p)) {
        // Open vessel ends at the top show blood.
        bool inner = Rod({15, 20, 16}, {15, 28, 16}, 2.0f)(p) || Rod({15, 28, 16}, {7, 29, 17}, 1.8f)(p) ||
                     Rod({19, 20, 12}, {24, 29, 9}, 1.6f)(p);
        return inner ? kBlood : Mat(static_cast<int>(215 + 25 * ValueNoise(p * 0.4f, 351)));
    }
    if (cava(p)) return Rod({8, 18, 21}, {6, 30, 22}, 1.5f)(p) ? kBlood : kBlueVein;
    Shape body = Union(Ellipsoid({14, 12, 16}, {9.5f, 10.5f, 9}), Ellipsoid({19, 10, 16}, {8, 9.5f, 8}));
    Shape atria = Union(Sphere({10.5f, 20.5f, 14}, 5.8f), Sphere({21, 19.5f, 18}, 5.4f));
    if (!NoiseBlob({16, 14, 16}, 30.0f, 0.1f, 0.2f, 350)(p)) return {};
    if (body(p) || atria(p)) {
        float groove = std::fabs(p.x - 0.35f * p.y - 11.0f);
        if (groove < 0.8f && p.y < 20) return kVein;
        float vessel = std::fabs(Fractal(p * 0.14f, 352, 3) - 0.5f);
        if (vessel < 0.02f) return kVein;
        if (Fractal(p * 0.2f, 353, 2) > 0.68f && atria(p)) return kFat;
        float shade = atria(p) && !body(p) ? 0.85f : 1.0f;
        return Mat(static_cast<int>((180 + 60 * ValueNoise(p * 0.3f, 354)) * shade));
    }
    return {};
}

// Organic airlock, 16 x 32 x 16 in placed orientation: a lumpy ring of flesh around an iris of
// radial folds that closes the opening.
Voxel BioAirlockVoxel(int x, int y, int z) {
    Vec3 p = VoxelCentre(x, y, z);
    float du = (p.x - 8.0f) / 6.0f, dv = (p.y - 16.0f) / 14.0f;
    float e = std::sqrt(du * du + dv * dv);
    float bump = Fractal(p * 0.3f, 124, 2);
    float depth = 2.8f + 1.8f * bump;
    if (e >= 1.0f && std::fabs(p.z - 8.0f) <= depth) {
        float vein = std::fabs(Fractal(p * 0.2f, 125, 3) - 0.5f);
        if (vein < 0.025f) return kVein;
        return Mat(static_cast<int>(160 + 70 * bump));
    }
    if (e < 1.0f && std::fabs(p.z - 8.0f) <= 1.0f) {
        float a = std::atan2(dv, du);
        float fold = 0.5f + 0.5f * std::sin(a * 9.0f + e * 4.0f);
        if (e < 0.12f) return Rgb(90, 20, 30);
        return Mat(static_cast<int>(140 + 90 * fold * (0.5f + 0.5f * e)));
    }
    return {};
}

// Muscle: a bundle of striated fibres along Y inside a thin sheath.
Model Muscle() {
    Model m;
    const Vec3 fibres[] = {{8, 0, 8},        {5.2f, 0, 7},     {10.8f, 0, 7},
                           {6.5f, 0, 10.6f}, {9.8f, 0, 10.6f}, {8, 0, 4.8f}};
    for (const Vec3& f : fibres)
        Fill(m, Cylinder(1, f.x, f.z, 2.2f, 0, 16), [f](int x, int y, int z) {
            Vec3 d = VoxelCentre(x, y, z) - Vec3{f.x, 0, f.z};
            bool edge = d.x * d.x + d.z * d.z > 1.6f * 1.6f;
            int band = (y % 3 == 0) ? -30 : 0;
            return Mat((edge ? 170 : 215) + band + static_cast<int>(Hash(x, y, z, 360) % 12));
        });
    return m;
}

// Tendon: a flat fibrous band along Y.
Model Tendon() {
    Model m;
    Fill(
        m,
        [](Vec3 p) {
            float dx = (p.x - 8.0f) / 4.8f, dz = (p.z - 8.0f) / 2.2f;
            return dx * dx + dz * dz <= 1.0f;
        },
        [](int x, int y, int z) {
            int streak = static_cast<int>(Hash(x, 0, z, 362) % 40);
            return Mat(200 + streak - ((y + x) % 5 == 0 ? 18 : 0));
        });
    return m;
}

// Fungus: a mossy patch on the -Y face with mushrooms of three kinds growing towards +Y.
Model Fungus(int kind) {
    Model m;
    static const Voxel caps[3] = {Rgb(60, 204, 220), Rgb(214, 84, 40), Rgb(156, 80, 210)};
    static const Voxel gills[3] = {Rgb(170, 250, 240), Rgb(240, 200, 150), Rgb(230, 170, 255)};
    Fill(m, Box(0, 0, 0, 15, 1, 15), [](int x, int y, int z) {
        float n = Fractal({x * 0.4f, 0.0f, z * 0.4f}, 370, 2);
        if (y == 1 && n < 0.45f) return Voxel{};
        return Rgb(static_cast<int>(50 + 40 * n), static_cast<int>(70 + 50 * n), 36);
    });
    const uint32_t seed = 371u + 17u * kind;
    for (int i = 0; i < 4 + kind; ++i) {
        float cx = 2.5f + (Hash(i, 0, 0, seed) % 110) / 10.0f,
              cz = 2.5f + (Hash(i, 1, 0, seed) % 110) / 10.0f;
        float h = 4.0f + (Hash(i, 2, 0, seed) % 90) / 10.0f, r = 1.6f + (Hash(i, 3, 0, seed) % 20) / 10.0f;
        Fill(m, Rod({cx, 1.0f, cz}, {cx + (kind == 1 ? 0.8f : 0.0f), h, cz}, 0.7f), Rgb(222, 212, 190));
        Fill(m, Intersect(Ellipsoid({cx, h, cz}, {r, r * 0.7f, r}), HalfSpace({0, 1, 0}, h - 0.2f)),
             [&, kind](int x, int y, int z) {
                 if (kind == 1 && Hash(x, y, z, 372) % 5 == 0) return Rgb(245, 235, 220);
                 return caps[kind];
             });
        Fill(m,
             Box(static_cast<int>(cx) - 1, static_cast<int>(h) - 1, static_cast<int>(cz) - 1,
                 static_cast<int>(cx) + 1, static_cast<int>(h) - 1, static_cast<int>(cz) + 1),
             gills[kind]);
    }
    return m;
}
} // namespace

Model BuildOrganicModel(const ComponentLine& c) {
    if (c.id >= 310 && c.id <= 313) return Bone(c.id - 310);
    if (c.id >= 320 && c.id <= 322) return Tissue(c.id - 320);
    if (c.id >= 340 && c.id <= 344) return Artery(c.id - 340);
    if (c.id >= 350 && c.id <= 357) {
        int k = c.id - 350;
        // Parts go x first, then y from the top, then z.
        return ObjectPart(HeartVoxel, (k / 4) * 16, (k % 4 < 2) ? 16 : 0, (k % 2) * 16);
    }
    if (c.id >= 370 && c.id <= 372) return Fungus(c.id - 370);
    switch (c.id) {
    case 124:
        return ObjectPart(BioAirlockVoxel, 0, 16, 0);
    case 125:
        return ObjectPart(BioAirlockVoxel, 0, 0, 0);
    case 330:
        return Membrane();
    case 360:
        return Muscle();
    default:
        return Tendon();
    }
}
