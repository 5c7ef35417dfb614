// Light sources: the five lamp blocks (closed cubes whose faces carry glowing emitters inside a
// material-coloured frame), the blinking beacon (three frames of a dome light on a wall plate
// mounted on the model's +Y side) and the light strip (a glowing bar along X on the +Y side).
#include "models.h"
#include "surface.h"

#include <algorithm>
#include <cmath>

namespace {
struct LampLook {
    Voxel emitter;
    int pattern; // 0 panel, 1 round lens, 2 strips, 3 grid, 4 cross
};

// True where a lamp face shows its emitter; centre gives the brightest spot.
bool Emits(int pattern, int u, int v) {
    float du = u + 0.5f - 8.0f, dv = v + 0.5f - 8.0f;
    switch (pattern) {
    case 0:
        return u >= 3 && u <= 12 && v >= 3 && v <= 12;
    case 1:
        return du * du + dv * dv <= 4.6f * 4.6f;
    case 2:
        return u >= 3 && u <= 12 && (v == 4 || v == 5 || v == 7 || v == 8 || v == 10 || v == 11);
    case 3:
        return u >= 2 && u <= 13 && v >= 2 && v <= 13;
    default:
        return (u >= 6 && u <= 9 && v >= 2 && v <= 13) || (v >= 6 && v <= 9 && u >= 2 && u <= 13);
    }
}

Model Lamp(const LampLook& look) {
    Model m;
    Fill(m, Box(0, 0, 0, 15, 15, 15), Mat(190));
    PaintFaces(m, [&](int, int u, int v, Voxel) {
        float du = u + 0.5f - 8.0f, dv = v + 0.5f - 8.0f, d = std::sqrt(du * du + dv * dv);
        if (Emits(look.pattern, u, v)) {
            if (look.pattern == 3 && (u % 3 == 1 || v % 3 == 1)) return Shade(look.emitter, 0.62f);
            if (look.pattern == 0 && (u == 6 || u == 9 || v == 6 || v == 9))
                return Shade(look.emitter, 0.86f);
            // Brightest at the middle of the face, as through a diffuser.
            return Shade(look.emitter, std::clamp(1.08f - d * 0.035f, 0.78f, 1.0f));
        }
        if (look.pattern == 1 && d <= 5.8f) return Rgb(52, 54, 60);
        if (u == 0 || v == 0 || u == 15 || v == 15) return Mat(150);
        bool screw = (u == 1 || u == 14) && (v == 1 || v == 14);
        return screw ? Mat(250) : Mat(205);
    });
    return m;
}

// The beacon's dome in one of its three states, on a bolted plate at +Y with a wire cage.
Model Beacon(int frame) {
    Model m;
    Fill(m, Box(3, 14, 3, 12, 15, 12), [](int x, int, int z) {
        bool bolt = (x == 4 || x == 11) && (z == 4 || z == 11);
        bool edge = x == 3 || x == 12 || z == 3 || z == 12;
        return bolt ? Mat(252) : (edge ? Mat(160) : Mat(200));
    });
    Fill(m, Cylinder(1, 8, 8, 4.4f, 12, 14), Mat(176));
    // Dome: darker at its rim, brightest at the tip, as lit from inside.
    static const Voxel dome[3] = {Rgb(110, 20, 16), Rgb(255, 96, 60), Rgb(190, 48, 34)};
    static const Voxel tip[3] = {Rgb(140, 30, 24), Rgb(255, 226, 196), Rgb(240, 120, 86)};
    const Vec3 centre{8, 12, 8};
    Fill(m, Intersect(Sphere(centre, 6.2f), Box(0, 0, 0, 15, 11, 15)), [&](int x, int y, int z) {
        Vec3 d = VoxelCentre(x, y, z) - centre;
        float up = -d.y / 6.2f;
        return up > 0.72f ? tip[frame] : (up < 0.25f ? Shade(dome[frame], 0.8f) : dome[frame]);
    });
    // Cage: four thin ribs over the dome.
    Fill(
        m,
        [centre](Vec3 p) {
            Vec3 d = p - centre;
            float r = Length(d);
            return r >= 6.3f && r <= 7.0f && p.y <= 12.0f && (std::fabs(d.x) < 0.5f || std::fabs(d.z) < 0.5f);
        },
        Rgb(62, 62, 68));
    return m;
}

Model LightStrip() {
    Model m;
    Fill(m, Box(0, 13, 4, 15, 15, 11), [](int x, int y, int z) {
        bool seam = x == 0 || x == 15;
        if (y == 13 && z >= 5 && z <= 10) return Rgb(40, 42, 48);
        return seam ? Mat(160) : (z == 4 || z == 11 ? Mat(176) : Mat(204));
    });
    Fill(m, Box(0, 11, 6, 15, 12, 9), [](int x, int y, int) {
        bool joint = x == 0 || x == 15;
        return joint ? Rgb(170, 190, 205) : (y == 11 ? Rgb(236, 248, 255) : Rgb(206, 228, 250));
    });
    return m;
}
} // namespace

Model BuildLightModel(const ComponentLine& c) {
    switch (c.id) {
    case 10:
        return Lamp({Rgb(255, 250, 236), 0});
    case 11:
        return Lamp({Rgb(255, 204, 112), 1});
    case 12:
        return Lamp({Rgb(176, 206, 255), 2});
    case 13:
        return Lamp({Rgb(255, 128, 104), 3});
    case 14:
        return Lamp({Rgb(154, 255, 176), 4});
    case 15:
    case 16:
    case 17:
        return Beacon(c.id - 15);
    default:
        return LightStrip();
    }
}
