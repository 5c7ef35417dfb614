// Wires and pipes. Straight pieces run the full length of the model's Y axis, centred in X and
// Z, so that neighbours joined by the connection rules meet face to face. Wires are thin
// insulated cables with a material-coloured core; pipes are hollow material-coloured tubes with
// flanges. Pipe ends meet their neighbour at the -Y face, the bend joins -Y to +Z, junctions
// reach all six faces.
#include "models.h"
#include "surface.h"

#include <cmath>

namespace {
constexpr float kCentre = 8.0f;
constexpr float kWireRadius = 2.0f;
constexpr float kPipeOuter = 4.0f;
constexpr float kPipeInner = 2.3f;
constexpr float kFlangeRadius = 5.0f;

const Voxel kInsulation = Rgb(150, 38, 30);
const Voxel kInsulationDark = Rgb(112, 26, 22);
const Voxel kClamp = Rgb(150, 152, 158);
const Voxel kTracer = Rgb(226, 190, 48);
const Voxel kBoxGrey = Rgb(70, 73, 80);
const Voxel kBoxDark = Rgb(44, 46, 52);
const Voxel kHandWheel = Rgb(176, 34, 28);
const Voxel kMarker = Rgb(214, 172, 40);

// The distance of a point from the model's axis through the centre along the given axis.
float AxisDistance(Vec3 p, int axis) {
    float u = (axis == 0 ? p.y : p.x) - kCentre, v = (axis == 2 ? p.y : p.z) - kCentre;
    return std::sqrt(u * u + v * v);
}

// A cable along an axis between from and to: rubber insulation, shaded darker underneath, with a
// copper (material) core that shows at its cut ends.
void AddCable(Model& m, int axis, float from, float to) {
    Fill(m, Cylinder(axis, kCentre, kCentre, kWireRadius, from, to), [axis](int x, int y, int z) {
        Vec3 p = VoxelCentre(x, y, z);
        if (AxisDistance(p, axis) <= 1.0f) return Mat(235);
        float side = axis == 1 ? p.x - kCentre : p.y - kCentre;
        return side < -0.9f ? kInsulationDark : kInsulation;
    });
}

Model StraightWire(int style) {
    Model m;
    AddCable(m, 1, 0, 16);
    if (style == 1) {
        // Clamp bands twice along the cable.
        for (float y : {2.0f, 10.0f})
            Fill(m, Cylinder(1, kCentre, kCentre, 2.6f, y, y + 2), kClamp);
        Paint(m, Cylinder(1, kCentre, kCentre, 2.7f, 2, 3), [](int, int, int) { return Rgb(190, 192, 198); });
        Paint(m, Cylinder(1, kCentre, kCentre, 2.7f, 10, 11),
              [](int, int, int) { return Rgb(190, 192, 198); });
    } else if (style == 2) {
        // A yellow tracer stripe along the +X side.
        Paint(m, Box(9, 0, 7, 9, 15, 8), [](int, int, int) { return kTracer; });
    }
    return m;
}

Model WireJunction() {
    Model m;
    for (int axis = 0; axis < 3; ++axis)
        AddCable(m, axis, 0, 16);
    Fill(m, Box(4, 4, 4, 11, 11, 11), kBoxGrey);
    // Dark seams along the box edges, corner screws and a copper terminal on each face.
    Paint(m, Shell(4, 4, 4, 11, 11, 11, 1), [](int x, int y, int z) {
        int edges = (x == 4 || x == 11) + (y == 4 || y == 11) + (z == 4 || z == 11);
        if (edges >= 2) return kBoxDark;
        int near = (x == 5 || x == 10) + (y == 5 || y == 10) + (z == 5 || z == 10);
        if (near == 2) return Rgb(150, 152, 158);
        bool terminal = (x >= 7 && x <= 8) + (y >= 7 && y <= 8) + (z >= 7 && z <= 8) >= 2;
        return terminal ? Mat(245) : kBoxGrey;
    });
    return m;
}

// Wire inside a wall: a plated cube with a rubber grommet and the cable's copper core at the
// centre of every face, and a channel groove between them.
Model WallWire() {
    Model m = StyledCube(kStyleHull, 24);
    PaintFaces(m, [](int, int u, int v, Voxel cur) {
        float du = u + 0.5f - kCentre, dv = v + 0.5f - kCentre, d = std::sqrt(du * du + dv * dv);
        if (d <= 1.0f) return Mat(245);
        if (d <= 2.1f) return kInsulation;
        if (d <= 3.0f) return kBoxDark;
        if ((u == 7 || u == 8) && (v < 4 || v > 11)) return Mat(150);
        return cur;
    });
    return m;
}

// Hollow tube along an axis.
void AddTube(Model& m, int axis, float from, float to) {
    Fill(m, Tube(axis, kCentre, kCentre, kPipeOuter, kPipeInner, from, to), Mat(216));
}

// Darkens the voxels that line a pipe's bore (the empty shape given), so that an open end reads
// as depth.
void ShadeBores(Model& m, const Shape& bore) {
    Model copy = m;
    for (int z = 0; z < kModelSize; ++z)
        for (int y = 0; y < kModelSize; ++y)
            for (int x = 0; x < kModelSize; ++x) {
                if (!Filled(copy, x, y, z)) continue;
                static const int step[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                               {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
                for (const auto& s : step) {
                    int nx = x + s[0], ny = y + s[1], nz = z + s[2];
                    if (!InModel(nx, ny, nz) || Filled(copy, nx, ny, nz)) continue;
                    if (bore(VoxelCentre(nx, ny, nz))) m.v[VoxelIndex(x, y, z)] = Mat(118);
                }
            }
}

// A flange ring with four bolts at one end of a tube, between from and to along the axis.
void AddFlange(Model& m, int axis, float from, float to) {
    Fill(m, Tube(axis, kCentre, kCentre, kFlangeRadius, kPipeInner, from, to), [axis](int x, int y, int z) {
        Vec3 p = VoxelCentre(x, y, z);
        float u = (axis == 0 ? p.y : p.x) - kCentre, v = (axis == 2 ? p.y : p.z) - kCentre;
        bool bolt = std::fabs(std::fabs(u) - 3.0f) < 0.6f && std::fabs(std::fabs(v) - 3.0f) < 0.6f;
        return bolt ? Mat(255) : Mat(182);
    });
}

Model StraightPipe(bool coupled) {
    Model m;
    AddTube(m, 1, 0, 16);
    AddFlange(m, 1, 0, 2);
    AddFlange(m, 1, 14, 16);
    if (coupled) {
        Fill(m, Tube(1, kCentre, kCentre, 4.3f, kPipeInner, 7, 9), Mat(196));
        Paint(m, Subtract(Box(0, 3, 0, 15, 4, 15), Cylinder(1, kCentre, kCentre, kPipeInner + 0.9f, 0, 16)),
              [](int, int, int) { return kMarker; });
        Paint(m, Subtract(Box(0, 11, 0, 15, 12, 15), Cylinder(1, kCentre, kCentre, kPipeInner + 0.9f, 0, 16)),
              [](int, int, int) { return kMarker; });
    }
    ShadeBores(m, Cylinder(1, kCentre, kCentre, kPipeInner, 0, 16));
    return m;
}

Model PipeEnd() {
    Model m;
    AddTube(m, 1, 0, 10);
    AddFlange(m, 1, 0, 2);
    Fill(m, Intersect(Sphere({kCentre, 9.5f, kCentre}, kPipeOuter + 0.2f), Box(0, 9, 0, 15, 15, 15)),
         Mat(200));
    Fill(m, Cylinder(1, kCentre, kCentre, kPipeOuter + 0.5f, 9, 10), Mat(176));
    Fill(m, Box(7, 13, 7, 8, 13, 8), Mat(250));
    ShadeBores(m, Cylinder(1, kCentre, kCentre, kPipeInner, 0, 9));
    return m;
}

Model PipeJunction() {
    Model m;
    for (int axis = 0; axis < 3; ++axis) {
        AddTube(m, axis, 0, 16);
        AddFlange(m, axis, 0, 2);
        AddFlange(m, axis, 14, 16);
    }
    // The manifold: a cube with rounded edges, bolted on every face.
    Fill(m, Intersect(Box(3, 3, 3, 12, 12, 12), Sphere({kCentre, kCentre, kCentre}, 6.9f)),
         [](int x, int y, int z) {
             int on = (x == 3 || x == 12) + (y == 3 || y == 12) + (z == 3 || z == 12);
             int corners = (x == 4 || x == 11) + (y == 4 || y == 11) + (z == 4 || z == 11);
             if (on == 1 && corners == 2) return Mat(252);
             return on >= 2 ? Mat(180) : Mat(206);
         });
    for (int axis = 0; axis < 3; ++axis)
        Carve(m, Cylinder(axis, kCentre, kCentre, kPipeInner, 0, 16));
    ShadeBores(m, Union(Cylinder(0, kCentre, kCentre, kPipeInner, 0, 16),
                        Union(Cylinder(1, kCentre, kCentre, kPipeInner, 0, 16),
                              Cylinder(2, kCentre, kCentre, kPipeInner, 0, 16))));
    return m;
}

Model PipeValve() {
    Model m = StraightPipe(false);
    Fill(m, Sphere({kCentre, kCentre, kCentre}, 4.6f), Mat(200));
    Fill(m, Box(9, 6, 6, 11, 9, 9), Mat(176));
    Fill(m, Rod({10.0f, kCentre, kCentre}, {13.5f, kCentre, kCentre}, 0.8f), Mat(235));
    // Hand wheel in the YZ plane with four spokes.
    Fill(
        m,
        [](Vec3 p) {
            if (p.x < 13.0f || p.x >= 15.0f) return false;
            float u = p.y - kCentre, v = p.z - kCentre, r = std::sqrt(u * u + v * v);
            bool rim = r >= 3.0f && r <= 4.3f;
            bool spoke = r < 3.2f && (std::fabs(u) < 0.6f || std::fabs(v) < 0.6f);
            return rim || spoke;
        },
        kHandWheel);
    Carve(m, Cylinder(1, kCentre, kCentre, kPipeInner, 0, 16));
    ShadeBores(m, Cylinder(1, kCentre, kCentre, kPipeInner, 0, 16));
    return m;
}

Model PipeWall() {
    Model m;
    AddTube(m, 1, 0, 16);
    Fill(m, Subtract(Box(1, 6, 1, 14, 9, 14), Cylinder(1, kCentre, kCentre, kPipeInner, 0, 16)),
         [](int x, int y, int z) {
             bool bolt = (x == 2 || x == 13) && (z == 2 || z == 13);
             bool rim = x == 1 || x == 14 || z == 1 || z == 14 || y == 6 || y == 9;
             return bolt ? Mat(255) : (rim ? Mat(172) : Mat(194));
         });
    AddFlange(m, 1, 0, 2);
    AddFlange(m, 1, 14, 16);
    ShadeBores(m, Cylinder(1, kCentre, kCentre, kPipeInner, 0, 16));
    return m;
}

// Quarter elbow from the -Y face to the +Z face, bending about the cube edge y = 0, z = 16.
Model PipeBend() {
    Model m;
    auto ring = [](float ro, float ri) {
        return [ro, ri](Vec3 p) {
            float rho = std::sqrt(p.y * p.y + (16.0f - p.z) * (16.0f - p.z));
            float a = rho - 8.0f, b = p.x - kCentre, d2 = a * a + b * b;
            return d2 <= ro * ro && (ri < 0 || d2 > ri * ri);
        };
    };
    Fill(m, ring(kPipeOuter, kPipeInner), Mat(216));
    AddFlange(m, 1, 0, 2);
    AddFlange(m, 2, 14, 16);
    ShadeBores(m, ring(kPipeInner, -1.0f));
    return m;
}
} // namespace

Model BuildConduitModel(const ComponentLine& c) {
    switch (c.id) {
    case 20:
        return StraightWire(0);
    case 21:
        return StraightWire(1);
    case 22:
        return StraightWire(2);
    case 23:
        return WireJunction();
    case 24:
        return WallWire();
    case 40:
        return StraightPipe(false);
    case 41:
        return StraightPipe(true);
    case 42:
        return PipeEnd();
    case 43:
        return PipeJunction();
    case 44:
        return PipeValve();
    case 45:
        return PipeWall();
    default:
        return PipeBend();
    }
}
