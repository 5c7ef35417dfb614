// Machine blocks and crates: full cubes (battery, machinery, tank, vent, radiator, circuit,
// terminal, engine, reactor, computer core, life support, four crates) whose six faces are
// closed and painted with their workings, and the control console, a desk standing on the
// model's +Y side. Directional blocks show their front on the -Y face, away from the block they
// are turned towards.
#include "models.h"
#include "surface.h"

#include <algorithm>
#include <cmath>

namespace {
const Voxel kDark = Rgb(28, 30, 34);
const Voxel kScreen = Rgb(16, 34, 46);
const Voxel kScreenText = Rgb(90, 230, 130);
const Voxel kGreen = Rgb(70, 220, 100);
const Voxel kAmber = Rgb(250, 180, 50);
const Voxel kRed = Rgb(230, 60, 50);
const Voxel kCyan = Rgb(90, 230, 255);
const Voxel kCopperPipe = Rgb(190, 112, 60);

constexpr int kFaceMinusY = 2;
constexpr int kFacePlusY = 3;

// A closed cube of material voxels whose faces are painted by fn(face, u, v).
Model PaintedCube(const std::function<Voxel(int face, int u, int v)>& fn) {
    Model m;
    Fill(m, Box(0, 0, 0, 15, 15, 15), Mat(180));
    PaintFaces(m, [&](int face, int u, int v, Voxel) { return fn(face, u, v); });
    return m;
}

bool Rim(int u, int v, int w) {
    return u < w || v < w || u > 15 - w || v > 15 - w;
}
float Radius(int u, int v) {
    float du = u + 0.5f - 8.0f, dv = v + 0.5f - 8.0f;
    return std::sqrt(du * du + dv * dv);
}

Voxel FrameVoxel(int u, int v) {
    return (u == 0 || v == 0 || u == 15 || v == 15) ? Mat(150) : Mat(196);
}

Model Battery() {
    return PaintedCube([](int face, int u, int v) {
        if (Rim(u, v, 2)) return FrameVoxel(u, v);
        if (face == kFacePlusY || face == kFaceMinusY) {
            float a = std::hypot(u + 0.5f - 5.0f, v + 0.5f - 8.0f),
                  b = std::hypot(u + 0.5f - 11.0f, v + 0.5f - 8.0f);
            if (a <= 1.6f) return kRed;
            if (b <= 1.6f) return kDark;
            return Mat(212);
        }
        // Side faces: a label band with five charge bars, four lit.
        if (v >= 4 && v <= 11 && u >= 3 && u <= 12) {
            bool bar = (u - 3) % 2 == 0 && v >= 5 && v <= 10;
            if (bar) return u >= 11 ? Rgb(40, 80, 50) : kGreen;
            return Rgb(36, 60, 44);
        }
        return Mat(224);
    });
}

Model Machinery() {
    return PaintedCube([](int face, int u, int v) {
        if (Rim(u, v, 1)) return Mat(150);
        bool bolt = (u == 2 || u == 13) && (v == 2 || v == 13);
        if (bolt) return Mat(250);
        if (u >= 3 && u <= 12 && v >= 9 && v <= 12) return (v % 2) ? kDark : Mat(200);
        if (u >= 3 && u <= 7 && v >= 3 && v <= 7) return (face % 2) ? Rgb(214, 170, 40) : Mat(230);
        if (u == 2 || v == 2 || u == 13 || v == 13) return Mat(176);
        return Mat(206);
    });
}

// Tank: a caged cylinder; the faces show the curve of the tank by shading and a gauge band.
Model Tank() {
    return PaintedCube([](int face, int u, int v) {
        if (Rim(u, v, 2)) return (u < 1 || v < 1 || u > 14 || v > 14) ? Mat(160) : Mat(226);
        if (face == kFacePlusY || face == kFaceMinusY) {
            float r = Radius(u, v);
            if (r <= 1.8f) return Mat(250);
            return r <= 3.0f ? Mat(170) : Rgb(196, 206, 220);
        }
        float curve = std::cos((u + 0.5f - 8.0f) / 8.0f * 1.45f);
        if (v == 7 || v == 8) return (u == 8 && v == 8) ? kGreen : Rgb(60, 64, 72);
        int level = static_cast<int>(120 + 110 * curve);
        return Rgb(level * 196 / 230, level * 206 / 230, level * 220 / 230);
    });
}

Model Vent() {
    return PaintedCube([](int, int u, int v) {
        if (Rim(u, v, 2)) return FrameVoxel(u, v);
        float r = Radius(u, v);
        if (r <= 1.5f) return Mat(230);
        return (v % 2 == 0) ? Mat(214) : kDark;
    });
}

Model Radiator() {
    return PaintedCube([](int face, int u, int v) {
        if (face == kFacePlusY || face == kFaceMinusY) {
            if (Rim(u, v, 1)) return Mat(160);
            return (u % 4 == 1) ? kCopperPipe : Mat(190);
        }
        if (v <= 1 || v >= 14) return (v == 0 || v == 15) ? Mat(150) : kCopperPipe;
        return (u % 2 == 0) ? Mat(240) : Mat(130);
    });
}

Model Circuit() {
    return PaintedCube([](int face, int u, int v) {
        const Voxel board = Rgb(26, 96, 48);
        if (Rim(u, v, 1)) return Rgb(20, 70, 36);
        // Two chips with silver pins.
        bool chipA = u >= 3 && u <= 6 && v >= 3 && v <= 7, chipB = u >= 9 && u <= 12 && v >= 8 && v <= 12;
        if (chipA || chipB) return kDark;
        bool pinA = (u == 2 || u == 7) && v >= 3 && v <= 7 && v % 2 == 1;
        bool pinB = (u == 8 || u == 13) && v >= 8 && v <= 12 && v % 2 == 0;
        if (pinA || pinB) return Rgb(200, 204, 210);
        // Gold traces on a grid, chosen per face.
        uint32_t h = Hash(u / 3, v / 3, face, 69);
        bool trace = (u % 3 == 1 && (h & 1)) || (v % 3 == 1 && (h & 2));
        return trace ? Rgb(214, 172, 60) : board;
    });
}

// Terminal: a screen with lines of text on the -Y face, vents elsewhere.
Model Terminal() {
    return PaintedCube([](int face, int u, int v) {
        if (Rim(u, v, 1)) return Mat(150);
        if (face == kFaceMinusY) {
            if (Rim(u, v, 2)) return Mat(176);
            if (u >= 2 && u <= 13 && v >= 5 && v <= 13) {
                bool text =
                    v % 2 == 1 && v < 13 && u >= 3 && u <= 3 + static_cast<int>(Hash(v, 0, 0, 450) % 9);
                bool cursor = v == 11 && u == 8;
                return text || cursor ? kScreenText : kScreen;
            }
            if (v == 3 && u >= 3 && u <= 12) return (u % 3 == 0) ? kAmber : Mat(120);
            return Mat(206);
        }
        if (face != kFacePlusY && v >= 10 && v <= 12 && u >= 4 && u <= 11) return (u % 2) ? kDark : Mat(196);
        return Mat(206);
    });
}

// Engine: a glowing exhaust grille of rings on the -Y face, cooling slits on the sides.
Model Engine() {
    return PaintedCube([](int face, int u, int v) {
        if (face == kFaceMinusY) {
            float r = Radius(u, v);
            if (r > 7.2f) return Mat(150);
            int ring = static_cast<int>(r);
            if (ring % 2 == 0) return ring <= 2 ? Rgb(255, 220, 150) : Rgb(255, 140, 40);
            return Rgb(60, 30, 20);
        }
        if (face == kFacePlusY) {
            float r = Radius(u, v);
            return r <= 2.0f ? kDark : (r <= 3.0f ? Mat(250) : FrameVoxel(u, v));
        }
        if (Rim(u, v, 1)) return Mat(150);
        if (v >= 3 && v <= 12 && u % 3 == 1) return kDark;
        return Mat(200);
    });
}

Model Reactor() {
    return PaintedCube([](int, int u, int v) {
        if (Rim(u, v, 2)) return FrameVoxel(u, v);
        float r = Radius(u, v);
        float du = u + 0.5f - 8.0f, dv = v + 0.5f - 8.0f;
        bool spoke = std::fabs(du) < 0.6f || std::fabs(dv) < 0.6f || std::fabs(du - dv) < 0.7f ||
                     std::fabs(du + dv) < 0.7f;
        if (r <= 5.2f) return spoke && r > 1.6f ? Mat(170) : (r < 2.5f ? Rgb(200, 250, 255) : kCyan);
        return Mat(214);
    });
}

Model ComputerCore() {
    return PaintedCube([](int face, int u, int v) {
        if (Rim(u, v, 1)) return Mat(150);
        if (face == kFacePlusY || face == kFaceMinusY) return (u % 3 == 0) ? kDark : Mat(190);
        // Rack units: every third row is a dark panel with status lights.
        if (v % 3 == 0) return Mat(176);
        uint32_t h = Hash(u, v / 3, face, 762);
        if (v % 3 == 1 && u >= 2 && u <= 4) return (h % 3 == 0) ? kAmber : kGreen;
        return Rgb(36, 40, 48);
    });
}

Model LifeSupport() {
    return PaintedCube([](int face, int u, int v) {
        if (Rim(u, v, 1)) return Mat(150);
        float r = Radius(u, v);
        if (face != kFacePlusY && face != kFaceMinusY) {
            if (r <= 6.0f) {
                float du = u + 0.5f - 8.0f, dv = v + 0.5f - 8.0f;
                float a = std::atan2(dv, du);
                bool blade = std::fmod(a + 6.2832f + r * 0.35f, 1.5708f) < 0.6f;
                if (r <= 1.4f) return Mat(240);
                return blade ? Mat(200) : kDark;
            }
            if (u == 13 && v == 2) return Rgb(80, 160, 255);
            return Mat(206);
        }
        return (u % 4 == 0 || v % 4 == 0) ? Mat(170) : Mat(214);
    });
}

// Crates: 0 slatted with a cross brace, 1 ribbed with corner caps and a label, 2 with a hazard
// band, 3 with a stripe and a stamp.
Model Crate(int kind) {
    return PaintedCube([kind](int face, int u, int v) {
        bool frame = Rim(u, v, 2);
        switch (kind) {
        case 0:
            if (frame) return (u == 0 || v == 0 || u == 15 || v == 15) ? Mat(150) : Mat(210);
            if (std::abs(u - v) <= 1) return Mat(222);
            return (v % 4 == 1) ? Mat(120) : Mat(184 + static_cast<int>(Hash(u / 5, v / 4, face, 420) % 20));
        case 1:
            if ((u < 3 || u > 12) && (v < 3 || v > 12)) return Rgb(70, 72, 78);
            if (frame) return Mat(176);
            if (u >= 4 && u <= 11 && v >= 9 && v <= 12)
                return (v == 10 && u % 2 == 0) ? kDark : Rgb(230, 120, 40);
            return (u % 3 == 0) ? Mat(160) : Mat(214);
        case 2:
            if (frame) return Mat(160);
            if (v >= 6 && v <= 9) return ((u + v) / 2) % 2 ? Rgb(222, 182, 40) : kDark;
            return Mat(208);
        default:
            if (frame) return Mat(170);
            if (v >= 11 && v <= 12) return Rgb(50, 90, 190);
            if (Radius(u, v + 2) <= 2.6f && Radius(u, v + 2) > 1.4f) return Rgb(180, 40, 36);
            return Mat(214);
        }
    });
}

// Console: a desk standing on the +Y side; the body low, a sloped control surface with
// buttons, and a raised screen at the back (+Z).
Model Console() {
    Model m;
    // Height above the floor is 15 - y.
    Fill(
        m,
        [](Vec3 p) {
            float h = 16.0f - p.y;
            if (p.x < 1 || p.x > 15 || p.z < 2 || p.z > 15) return false;
            if (h <= 6.0f) return true;
            if (p.z >= 11.0f) return h <= 14.0f;
            // The sloped control surface rises from the front edge to the screen.
            return h <= 6.0f + (p.z - 2.0f) * 0.5f;
        },
        [](int x, int y, int z) {
            int h = 15 - y;
            if (h == 0) return Mat(150);
            if (x == 1 || x == 14) return Mat(170);
            return (h < 6 && z == 2) ? (h % 2 ? Mat(200) : kDark) : Mat(206);
        });
    PaintSurface(m, [&](int x, int y, int z, Vec3 n) {
        int h = 15 - y;
        Voxel cur = Get(m, x, y, z);
        if (x == 1 || x == 14 || h == 0) return cur;
        // The screen on the riser's front face.
        if (n.z < 0 && z == 11 && h >= 8 && h <= 13 && x >= 3 && x <= 12)
            return ((h == 10 || h == 12) && x >= 4 && x <= 10) ? kCyan : kScreen;
        // Buttons on the slope.
        if (n.y < 0 && h >= 6 && z < 11 && z > 2) {
            if (z % 3 == 0 && x % 3 == 1) return (x + z) % 2 ? kRed : kGreen;
            if (z % 3 == 1 && x % 4 == 2) return kAmber;
        }
        return cur;
    });
    return m;
}
} // namespace

Model BuildMachineModel(const ComponentLine& c) {
    switch (c.id) {
    case 62:
        return Battery();
    case 63:
        return Machinery();
    case 64:
        return Tank();
    case 66:
        return Vent();
    case 68:
        return Radiator();
    case 69:
        return Circuit();
    case 270:
        return Console();
    case 420:
    case 421:
    case 422:
    case 423:
        return Crate(c.id - 420);
    case 450:
        return Terminal();
    case 760:
        return Engine();
    case 761:
        return Reactor();
    case 762:
        return ComputerCore();
    default:
        return LifeSupport();
    }
}
