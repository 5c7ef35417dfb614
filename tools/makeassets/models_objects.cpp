// Reticle frames, the scaffold, the multi-block objects (cryo pod, door, airlock) and the
// fittings oriented by the blocks beside them (window, wall panel, ladder, girder, grating,
// railing, solar panel, antenna). Fittings hang from the model's +Y side, the side the default
// and edge rules turn towards the supporting block. Multi-block objects are modelled whole in
// placed orientation (y up) and baked into their cells for Rotation 3.
#include "models.h"
#include "orientation.h"
#include "surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
const Voxel kGlass = Rgb(150, 206, 232, 96);
const Voxel kGlassGlint = Rgb(214, 240, 252, 130);
const Voxel kHazardYellow = Rgb(222, 182, 40);
const Voxel kHazardBlack = Rgb(32, 30, 28);
const Voxel kStatusGreen = Rgb(70, 230, 110);
const Voxel kStatusRed = Rgb(240, 60, 50);

// Number of the twelve cube edges a voxel lies on within distance w of both faces.
bool OnCubeEdge(int x, int y, int z, int w) {
    auto near = [w](int c) { return c < w || c > 15 - w; };
    return near(x) + near(y) + near(z) >= 2;
}

// Reticle frames: 0 nothing in reach (corner brackets), 1 a target with a free front cell (the
// +Y face, the face the new block goes on, is marked), 2 no usable front cell (crossed out).
Model Reticle(int which) {
    Model m;
    static const Voxel colour[3] = {Rgb(120, 132, 156), Rgb(236, 240, 255), Rgb(255, 86, 60)};
    Fill(
        m,
        [which](Vec3 p) {
            int x = static_cast<int>(p.x), y = static_cast<int>(p.y), z = static_cast<int>(p.z);
            if (!OnCubeEdge(x, y, z, 1)) return false;
            if (which != 0) return true;
            // Only the corners: every coordinate near a face.
            auto end = [](int c) { return c < 4 || c > 11; };
            return end(x) && end(y) && end(z);
        },
        colour[which]);
    if (which == 1) {
        Fill(
            m,
            [](Vec3 p) {
                int x = static_cast<int>(p.x), z = static_cast<int>(p.z);
                if (p.y < 15) return false;
                bool ring = (x == 3 || x == 12) && z >= 3 && z <= 12;
                return ring || ((z == 3 || z == 12) && x >= 3 && x <= 12);
            },
            Rgb(90, 226, 255));
    }
    if (which == 2)
        Fill(
            m,
            [](Vec3 p) {
                int x = static_cast<int>(p.x), z = static_cast<int>(p.z);
                return p.y >= 15 && (std::abs(x - z) <= 0 || std::abs(x + z - 15) <= 0) && x > 1 && x < 14;
            },
            colour[2]);
    return m;
}

// Scaffold: striped bars along the twelve edges and thin braces across the side faces.
Model Scaffold() {
    Model m;
    Fill(
        m,
        [](Vec3 p) {
            return OnCubeEdge(static_cast<int>(p.x), static_cast<int>(p.y), static_cast<int>(p.z), 2);
        },
        [](int x, int y, int z) { return ((x + y + z) / 2) % 2 ? kHazardBlack : Mat(236); });
    const Voxel brace = Rgb(140, 142, 148);
    for (int side = 0; side < 4; ++side) {
        float f = (side % 2) ? 15.0f : 1.0f;
        Vec3 a, b, c, d;
        if (side < 2) {
            a = {f, 1, 1}, b = {f, 15, 15}, c = {f, 15, 1}, d = {f, 1, 15};
        } else {
            a = {1, 1, f}, b = {15, 15, f}, c = {15, 1, f}, d = {1, 15, f};
        }
        Fill(m, Union(Rod(a, b, 0.55f), Rod(c, d, 0.55f)), brace);
    }
    return m;
}

// The door, airlock and cryo pod shapes, in placed orientation: x across, y up, z through.
// Door: 16 x 32 x 16, frame posts and lintel, a sliding panel with a window.
Voxel DoorVoxel(int x, int y, int z) {
    bool post = x <= 2 || x >= 13;
    bool beam = y <= 1 || y >= 29;
    if ((post || beam) && z >= 2 && z <= 13) {
        bool face = z == 2 || z == 13;
        bool inner = (x == 2 || x == 13 || y == 1 || y == 29) && !(x <= 1 || x >= 14 || y == 0 || y >= 30);
        if (face && x >= 14 && y >= 14 && y <= 15) return kStatusGreen;
        return inner ? Mat(120) : (face ? Mat(160) : Mat(145));
    }
    if (x >= 3 && x <= 12 && y >= 2 && y <= 28 && z >= 6 && z <= 9) {
        bool window = x >= 5 && x <= 10 && y >= 20 && y <= 25;
        if (window) return (x - y == -15 || x - y == -14) ? kGlassGlint : kGlass;
        if (y == 12 || y == 13) return Mat(170);
        bool seam = x == 3 || x == 12 || y == 2 || y == 28;
        if (!window && (z == 6 || z == 9) && x >= 5 && x <= 10 && (y == 19 || y == 26)) return Mat(160);
        return seam ? Mat(185) : Mat(226);
    }
    return {};
}

// Airlock: 16 x 32 x 16, a deep frame with hazard stripes, two leaves with a round port window.
Voxel AirlockVoxel(int x, int y, int z) {
    bool post = x <= 3 || x >= 12;
    bool beam = y <= 2 || y >= 27;
    if (post || beam) {
        bool front = z <= 1 || z >= 14;
        if (front && (z == 0 || z == 15)) {
            bool edge = x == 0 || x == 15 || y == 0 || y == 31 || x == 3 || x == 12 || y == 2 || y == 27;
            if (edge) return Mat(160);
            if (y >= 28 && x >= 6 && x <= 9) return (y == 29) ? kStatusRed : Mat(180);
            return ((x + y) / 3) % 2 ? kHazardYellow : kHazardBlack;
        }
        bool lip = (x == 3 || x == 12 || y == 2 || y == 27);
        return lip ? Mat(150) : Mat(196);
    }
    if (z >= 5 && z <= 10) {
        float dx = x + 0.5f - 8.0f, dy = y + 0.5f - 19.0f, r = std::sqrt(dx * dx + dy * dy);
        if (r <= 2.8f) return (dx + dy > 0.5f && dx + dy < 2.0f) ? kGlassGlint : kGlass;
        if (r <= 3.8f) return Mat(170);
        if (x == 7 || x == 8) return x == 7 ? Mat(150) : Mat(175);
        if (y == 9 || y == 10) return (z == 5 || z == 10) ? kHazardYellow : Mat(200);
        bool bolt = (z == 5 || z == 10) && (x == 5 || x == 10) && (y % 6 == 5);
        return bolt ? Mat(250) : Mat(214);
    }
    return {};
}

// Cryo pod: 16 x 16 x 32 along z, head end at low z: a plinth, a white capsule with a glass lid
// and a sleeper inside, and a control panel at the head.
Voxel CryoPodVoxel(int x, int y, int z) {
    Vec3 p = VoxelCentre(x, y, z);
    if (y <= 3 && x >= 2 && x <= 13 && z >= 1 && z <= 30) {
        bool vent = y == 2 && (x == 2 || x == 13) && z % 3 != 0 && z > 4 && z < 27;
        if (vent) return Rgb(30, 32, 36);
        return (y == 3) ? Mat(200) : Mat(176);
    }
    // Capsule: an ellipsoidal shell along z.
    float dx = p.x - 8.0f, dy = p.y - 9.5f, dz = (p.z - 16.0f) / 14.5f * 6.2f;
    float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (r <= 6.2f && r > 5.0f && p.y > 3.0f) {
        if (p.y > 10.5f && std::fabs(p.z - 16.0f) < 12.0f)
            return (std::fabs(dx - 2.0f) < 0.7f) ? kGlassGlint : kGlass;
        if (std::fabs(p.y - 10.5f) < 0.6f) return Rgb(70, 190, 230);
        return Mat(236);
    }
    // The sleeper: head, body and feet under the lid.
    if (r <= 5.0f && p.y > 4.0f) {
        Vec3 head = p - Vec3{8.0f, 8.6f, 7.0f};
        if (Length(head) <= 2.1f) return Rgb(214, 170, 140);
        if (std::fabs(p.x - 8.0f) <= 2.6f && p.y <= 9.0f && p.z >= 9.0f && p.z <= 26.0f)
            return Rgb(60, 90, 150);
        if (p.y <= 5.5f) return Rgb(150, 200, 220, 160);
    }
    if (x == 14 && y >= 4 && y <= 7 && z >= 2 && z <= 5)
        return (y == 6 && z % 2 == 0) ? kStatusGreen : Rgb(40, 44, 50);
    return {};
}

Model Window() {
    Model m;
    Fill(m, Box(0, 5, 0, 15, 10, 15), [](int x, int, int z) {
        bool seam = x == 0 || x == 15 || z == 0 || z == 15;
        bool lip = x == 2 || x == 13 || z == 2 || z == 13;
        return seam ? Mat(160) : (lip ? Mat(176) : Mat(210));
    });
    Carve(m, Box(3, 5, 3, 12, 10, 12));
    Fill(m, Box(3, 7, 3, 12, 8, 12), [](int x, int, int z) {
        int d = x - z;
        return (d >= -1 && d <= 0) || d == 4 ? kGlassGlint : kGlass;
    });
    return m;
}

Model WallPanel() {
    Model m;
    Fill(m, Box(0, 13, 0, 15, 15, 15), [](int x, int, int z) {
        bool seam = x == 0 || x == 15 || z == 0 || z == 15;
        return seam ? Mat(160) : Mat(206);
    });
    for (int x0 : {2, 7, 12})
        Fill(m, Box(x0, 10, 1, x0 + 1, 12, 14),
             [](int, int y, int) { return y == 10 ? Mat(238) : Mat(190); });
    Fill(m, Cylinder(0, 11.5f, 12.5f, 1.3f, 0, 16),
         [](int, int y, int) { return y <= 10 ? Mat(226) : Mat(170); });
    Fill(m, Box(4, 11, 3, 5, 12, 6), Rgb(40, 44, 52));
    Fill(m, Box(4, 10, 4, 4, 10, 4), kStatusGreen);
    Fill(m, Box(4, 10, 5, 4, 10, 5), Rgb(240, 180, 40));
    return m;
}

Model Ladder() {
    Model m;
    for (float z : {2.5f, 13.5f})
        Fill(m, Cylinder(0, 8.5f, z, 1.1f, 0, 16), Mat(220));
    for (float x : {2.0f, 6.0f, 10.0f, 14.0f})
        Fill(m, Rod({x, 8.5f, 2.5f}, {x, 8.5f, 13.5f}, 0.75f), Mat(196));
    for (int x : {3, 11})
        for (int z : {2, 13})
            Fill(m, Box(x, 9, z, x + 1, 15, z), Mat(170));
    for (int x : {3, 11})
        Fill(m, Box(x - 1, 14, 1, x + 2, 15, 14),
             [](int, int, int z) { return (z == 2 || z == 13) ? Mat(250) : Mat(180); });
    return m;
}

// Girder: a lattice truss along Y with four chords and zig-zag lacing on every side.
Model Girder() {
    Model m;
    const float lo = 2.5f, hi = 13.5f;
    for (float x : {lo, hi})
        for (float z : {lo, hi})
            Fill(m,
                 Box(static_cast<int>(x) - 1, 0, static_cast<int>(z) - 1, static_cast<int>(x), 15,
                     static_cast<int>(z)),
                 [](int, int y, int) { return (y == 0 || y == 15) ? Mat(190) : Mat(226); });
    for (int side = 0; side < 4; ++side)
        for (float y0 : {0.0f, 8.0f}) {
            Vec3 a, b;
            float y1 = y0 + 8.0f;
            switch (side) {
            case 0:
                a = {lo, y0, lo}, b = {hi, y1, lo};
                break;
            case 1:
                a = {hi, y0, hi}, b = {lo, y1, hi};
                break;
            case 2:
                a = {lo, y0, hi}, b = {lo, y1, lo};
                break;
            default:
                a = {hi, y0, lo}, b = {hi, y1, hi};
                break;
            }
            Fill(m, Rod(a, b, 0.8f), Mat(204));
        }
    Fill(m, Subtract(Box(2, 7, 2, 13, 8, 13), Box(4, 7, 4, 11, 8, 11)), Mat(176));
    return m;
}

// Grating: an open grid plate on the +Y side, bars two voxels wide around square holes. It never
// covers a face of the cell completely.
Model Grating() {
    Model m;
    // Bearing bars along Z, the full depth of the plate; cross bars along X on the far side.
    Fill(
        m, [](Vec3 p) { return p.y >= 12 && static_cast<int>(p.x) % 4 < 2; },
        [](int, int y, int) { return y == 12 ? Mat(236) : Mat(186); });
    Fill(
        m, [](Vec3 p) { return p.y >= 12 && p.y < 14 && static_cast<int>(p.z) % 4 < 2; },
        [](int, int y, int) { return y == 12 ? Mat(226) : Mat(176); });
    return m;
}

// Railing: posts from the +Y side and two rails along X, the top one painted.
Model Railing() {
    Model m;
    Fill(m, Cylinder(0, 14.5f, 8, 1.2f, 0, 16), Mat(180));
    for (float x : {2.5f, 13.5f})
        Fill(m, Cylinder(1, x, 8, 1.1f, 2, 15), Mat(214));
    Fill(m, Cylinder(0, 8.0f, 8, 0.9f, 0, 16), Mat(200));
    Fill(m, Cylinder(0, 2.0f, 8, 1.3f, 0, 16), kHazardYellow);
    return m;
}

// Solar panel: a thin array of blue cells across the whole cell on a strut from +Y.
Model SolarPanel() {
    Model m;
    Fill(m, Box(6, 14, 6, 9, 15, 9), Mat(180));
    Fill(m, Cylinder(1, 8, 8, 1.3f, 9, 14), Mat(210));
    Fill(m, Box(0, 7, 0, 15, 8, 15), [](int x, int y, int z) {
        if (x == 0 || x == 15 || z == 0 || z == 15) return Mat(200);
        if (y == 8) return Mat(150);
        if (x % 5 == 0 || z % 5 == 0) return Rgb(168, 178, 190);
        bool shine = (x + z) % 7 == 0;
        return shine ? Rgb(70, 100, 170) : Rgb(30, 48, 112);
    });
    return m;
}

// Antenna: a mast hanging from a +Y base plate, a small dish, cross bars and a red tip light.
Model Antenna() {
    Model m;
    Fill(m, Box(5, 14, 5, 10, 15, 10), [](int x, int, int z) {
        return ((x == 5 || x == 10) && (z == 5 || z == 10)) ? Mat(250) : Mat(180);
    });
    Fill(m, Cylinder(1, 8, 8, 0.9f, 2, 14), Mat(220));
    Fill(m, Rod({3, 4.5f, 8}, {13, 4.5f, 8}, 0.6f), Mat(200));
    Fill(m, Rod({8, 8.5f, 4}, {8, 8.5f, 12}, 0.6f), Mat(200));
    // Dish: a parabolic bowl facing +Z on an arm from the mast, with a feed horn at its focus.
    const Vec3 dish{8, 9, 10.5f};
    Fill(
        m,
        [dish](Vec3 p) {
            Vec3 d = p - dish;
            float r2 = d.x * d.x + d.y * d.y;
            return r2 <= 4.6f * 4.6f && std::fabs(d.z + r2 * 0.09f) < 0.75f;
        },
        [dish](int x, int y, int z) {
            Vec3 d = VoxelCentre(x, y, z) - dish;
            return (d.x * d.x + d.y * d.y > 3.6f * 3.6f) ? Mat(200) : Mat(238);
        });
    Fill(m, Rod({8, 9, 8.0f}, {8, 9, 10.0f}, 0.7f), Mat(176));
    Fill(m, Rod({8, 9, 10.5f}, {8, 9, 14.0f}, 0.45f), Mat(160));
    Fill(m, Box(7, 8, 14, 8, 9, 14), Rgb(60, 62, 68));
    Fill(m, Sphere({8, 1.5f, 8}, 1.3f), kStatusRed);
    return m;
}
} // namespace

Model ObjectPart(const Painter& object, int ox, int oy, int oz) {
    return BakePlaced([&](int x, int y, int z) { return object(x + ox, y + oy, z + oz); }, 3, 0);
}

Model BuildObjectModel(const ComponentLine& c) {
    switch (c.id) {
    case 1:
        return Reticle(0);
    case 3:
        return Reticle(1);
    case 4:
        return Reticle(2);
    case 9:
        return Scaffold();
    case 30:
        return ObjectPart(CryoPodVoxel, 0, 0, 0);
    case 31:
        return ObjectPart(CryoPodVoxel, 0, 0, 16);
    case 70:
        return Window();
    case 80:
        return WallPanel();
    case 83:
        return Ladder();
    case 120:
        return ObjectPart(DoorVoxel, 0, 16, 0);
    case 121:
        return ObjectPart(DoorVoxel, 0, 0, 0);
    case 122:
        return ObjectPart(AirlockVoxel, 0, 16, 0);
    case 123:
        return ObjectPart(AirlockVoxel, 0, 0, 0);
    case 240:
        return Girder();
    case 550:
        return Grating();
    case 551:
        return Railing();
    case 600:
        return SolarPanel();
    default:
        return Antenna();
    }
}
