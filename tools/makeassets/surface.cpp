// Plating styles (see surface.h). Every style works on face coordinates so that seams line up
// where plates meet: the border rows 0 and 15 of a face are the seam between two blocks.
#include "surface.h"

#include <algorithm>
#include <cmath>

namespace {
// Distance is counted from the nearest edge of the 0..15 face: width 1 matches rows 0 and 15,
// width 2 also matches rows 1 and 14.
bool Border(int u, int v, int width) {
    return u < width || v < width || u > 15 - width || v > 15 - width;
}

// Soft low-frequency variation of brightness, +-amount.
int Grain(int u, int v, uint32_t seed, float amount) {
    // Noise from 0 up to 1 is recentred around zero and the cast drops the fraction, so with
    // amount 9 the usual result lies within -8..8. At 0.35 per voxel a noise cell spans about
    // three voxels, which gives soft patches rather than speckle.
    return static_cast<int>((ValueNoise({u * 0.35f, v * 0.35f, 0.5f}, seed) - 0.5f) * 2.0f * amount);
}

Voxel HullVoxel(int u, int v, uint32_t seed) {
    if (Border(u, v, 1)) return Mat(165);
    // The four rivets are tested before the bevel lines and the grain. On the bevel the bright
    // rows win over the dark ones, so (1, 14) gets 238 and not 196.
    bool rivet = (u == 2 || u == 13) && (v == 2 || v == 13);
    if (rivet) return Mat(252);
    if (u == 1 || v == 1) return Mat(238);
    if (u == 14 || v == 14) return Mat(196);
    return Mat(214 + Grain(u, v, seed, 9));
}

Voxel ArmourVoxel(int u, int v, uint32_t seed) {
    if (Border(u, v, 1)) return Mat(135);
    if (Border(u, v, 2)) return Mat(175);
    bool bolt = ((u >= 3 && u <= 4) || (u >= 11 && u <= 12)) && ((v >= 3 && v <= 4) || (v >= 11 && v <= 12));
    // Each bolt is a 2 x 2 block with a checkered sheen: (3, 3) has an even sum and gets 225,
    // while (3, 4) gets 240.
    if (bolt) return Mat((u + v) % 2 ? 240 : 225);
    // A shallow diagonal bevel across the plate reads as thick armour.
    int d = std::abs(u - v);
    // Bolts have already returned by now, so the diagonal line shows only at 2, 5 to 10 and 13.
    if (d == 0) return Mat(185);
    return Mat(200 + Grain(u, v, seed, 7));
}

Voxel RivetedVoxel(int u, int v, uint32_t seed) {
    if (Border(u, v, 1)) return Mat(160);
    bool row = ((v == 2 || v == 13) && u % 3 == 1) || ((u == 2 || u == 13) && v % 3 == 1);
    if (row) return Mat(250);
    if (v == 7 || v == 8) return Mat(v == 7 ? 180 : 200);
    return Mat(212 + Grain(u, v, seed, 8));
}

Voxel PanelVoxel(int u, int v, uint32_t seed) {
    if (Border(u, v, 1)) return Mat(170);
    // The two halves together form a square ring from 3 to 12, whose inside (4 to 11) is painted
    // brighter than the frame around it.
    bool groove = (u == 3 || u == 12) && v >= 3 && v <= 12;
    groove = groove || ((v == 3 || v == 12) && u >= 3 && u <= 12);
    if (groove) return Mat(140);
    if (u > 3 && u < 12 && v > 3 && v < 12) return Mat(228 + Grain(u, v, seed, 5));
    return Mat(200 + Grain(u, v, seed, 5));
}

Voxel HazardVoxel(int u, int v, uint32_t) {
    if (Border(u, v, 1)) return Mat(150);
    // Diagonal bands are four voxels wide: sums 4 to 7 are dark, 8 to 11 take the material again.
    if (((u + v) / 4) % 2 == 0) return Mat(235);
    return Rgb(34, 32, 30);
}

Voxel RibbedVoxel(int u, int v, uint32_t seed) {
    if (Border(u, v, 1)) return Mat(160);
    // The ribs repeat every four rows along v, so rows 4, 5, 6 and 7 run groove, lit crest, body
    // and shaded side.
    switch (v % 4) {
    case 0:
        return Mat(150);
    case 1:
        return Mat(242);
    case 2:
        return Mat(222 + Grain(u, v, seed, 4));
    default:
        return Mat(196);
    }
}

Voxel SmoothVoxel(int u, int v, uint32_t seed) {
    if (Border(u, v, 1)) return Mat(205);
    return Mat(228 + Grain(u, v, seed, 4));
}

Voxel TiledVoxel(int u, int v, uint32_t seed) {
    // There is no Border test here: gaps fall on 0, 4, 8 and 12, and row 15 belongs to a tile.
    // Where row 15 meets a neighbour's row 0, the joint is one gap wide, like the gaps inside.
    if (u % 4 == 0 || v % 4 == 0) return Mat(145);
    // Integer division gives all voxels of a tile the same hash, hence one flat brightness from
    // 205 to 234.
    int tile = static_cast<int>(Hash(u / 4, v / 4, 0, seed) % 30);
    return Mat(205 + tile);
}

Voxel TreadVoxel(int u, int v, uint32_t) {
    // Raised lozenges three voxels long on a 4 x 4 grid, alternating direction like diamond plate.
    if (Border(u, v, 1)) return Mat(160);
    int cu = u % 4, cv = v % 4;
    bool flip = ((u / 4) + (v / 4)) % 2 == 1;
    // In an unflipped cell this keeps (1..3, 1) and (1..2, 2), five voxels; the flipped cell swaps
    // the roles of cu and cv. The first line of each lozenge is the lit one.
    bool lozenge = flip ? (cu == 1 || cu == 2) && cv >= 1 && cv <= 3 && !(cu == 2 && cv == 3)
                        : (cv == 1 || cv == 2) && cu >= 1 && cu <= 3 && !(cv == 2 && cu == 3);
    if (lozenge) return (flip ? cu == 1 : cv == 1) ? Mat(250) : Mat(212);
    return Mat(176);
}

Voxel PolishedVoxel(int u, int v, uint32_t) {
    if (Border(u, v, 1)) return Mat(185);
    int d = u - v;
    if (d >= -1 && d <= 1) return Mat(255);
    if (d >= 4 && d <= 5) return Mat(250);
    return Mat(232 + (u + v) / 3);
}

Voxel HeatShieldVoxel(int u, int v, uint32_t seed) {
    // Staggered rows of dark ceramic tiles with black gaps.
    int row = v / 4, shift = (row % 2) ? 2 : 0;
    if (v % 4 == 0 || (u + shift) % 4 == 0) return Rgb(22, 22, 24);
    // The hash must use the same shifted column as the gap test, or the brightness would change in
    // the middle of a tile.
    int tile = static_cast<int>(Hash((u + shift) / 4, row, 7, seed) % 25);
    return Mat(70 + tile);
}
} // namespace

Voxel StyleVoxel(int style, int u, int v, uint32_t seed) {
    switch (style) {
    case kStyleArmour:
        return ArmourVoxel(u, v, seed);
    case kStyleRiveted:
        return RivetedVoxel(u, v, seed);
    case kStylePanel:
        return PanelVoxel(u, v, seed);
    case kStyleHazard:
        return HazardVoxel(u, v, seed);
    case kStyleRibbed:
        return RibbedVoxel(u, v, seed);
    case kStyleSmooth:
        return SmoothVoxel(u, v, seed);
    case kStyleTiled:
        return TiledVoxel(u, v, seed);
    case kStyleTread:
        return TreadVoxel(u, v, seed);
    case kStylePolished:
        return PolishedVoxel(u, v, seed);
    case kStyleHeatShield:
        return HeatShieldVoxel(u, v, seed);
    // kStyleHull has no case of its own and lands here, as does a value outside the enum.
    default:
        return HullVoxel(u, v, seed);
    }
}

Model StyledShape(int style, const Shape& shape, uint32_t seed) {
    Model m;
    // The fill has to come first, since PaintSurface visits only filled voxels. Enclosed voxels
    // keep this brightness of 200.
    Fill(m, shape, Mat(200));
    PaintSurface(m, [&](int x, int y, int z, Vec3 n) {
        int u = 0, v = 0;
        SurfaceUV(x, y, z, n, u, v);
        return StyleVoxel(style, u, v, seed);
    });
    return m;
}

Model StyledCube(int style, uint32_t seed) {
    return StyledShape(style, Box(0, 0, 0, 15, 15, 15), seed);
}

void FacePosition(int face, int u, int v, int& x, int& y, int& z) {
    // Faces come in pairs per axis, the odd one at the far end. Face 3 gives axis 1 and the last
    // level, so the result is (u, last, v).
    int axis = face / 2, level = (face % 2) ? kModelSize - 1 : 0;
    x = axis == 0 ? level : u;
    y = axis == 1 ? level : (axis == 0 ? u : v);
    z = axis == 2 ? level : v;
}

void PaintFaces(Model& m, const std::function<Voxel(int, int, int, Voxel)>& painter) {
    for (int face = 0; face < 6; ++face)
        for (int u = 0; u < kModelSize; ++u)
            for (int v = 0; v < kModelSize; ++v) {
                int x, y, z;
                FacePosition(face, u, v, x, y, z);
                // Empty voxels are passed to the painter too, so it must return the current voxel
                // to leave holes open. On an edge, a later face receives what the earlier face
                // painted.
                Voxel& cur = m.v[VoxelIndex(x, y, z)];
                cur = painter(face, u, v, cur);
            }
}
