// The other players' figures; see players.h.
#include "render/players.h"

#include <cmath>

#include "render/upload.h"

namespace {

struct Box {
    int X0, Y0, Z0, X1, Y1, Z1; // cells of the figure's grid, inclusive; y 0 is the eye's row
    uint8_t R, G, B;
};

// The figure on a grid of SuitCubeEdge: 16 cells tall, the eye on row 0 near the top.
constexpr Box SuitBoxes[] = {
    {-2, -1, -2, 1, 2, 1, 225, 228, 235},    // helmet
    {-2, -1, -3, 1, 0, -3, 40, 120, 210},    // visor, in front of the face
    {-1, -2, -1, 0, -2, 0, 160, 165, 175},   // neck ring
    {-3, -8, -2, 2, -3, 1, 215, 218, 225},   // body
    {-2, -7, 2, 1, -3, 3, 150, 155, 165},    // backpack
    {-1, -5, -3, 0, -4, -3, 235, 120, 30},   // chest light
    {-5, -8, -1, -4, -3, 0, 205, 208, 215},  // left arm
    {3, -8, -1, 4, -3, 0, 205, 208, 215},    // right arm
    {-5, -9, -1, -4, -9, 0, 90, 92, 100},    // left glove
    {3, -9, -1, 4, -9, 0, 90, 92, 100},      // right glove
    {-3, -13, -1, -1, -9, 0, 200, 203, 210}, // left leg
    {0, -13, -1, 2, -9, 0, 200, 203, 210},   // right leg
    {-3, -15, -2, -1, -14, 0, 80, 82, 90},   // left boot
    {0, -15, -2, 2, -14, 0, 80, 82, 90},     // right boot
};

std::vector<SuitCube> BuildFigure() {
    std::vector<SuitCube> cubes;
    for (const Box& b : SuitBoxes)
        for (int x = b.X0; x <= b.X1; x++)
            for (int y = b.Y0; y <= b.Y1; y++)
                for (int z = b.Z0; z <= b.Z1; z++) {
                    // The first box to claim a cell keeps it, so the visor and the light sit
                    // in front of what they cover rather than inside it.
                    bool taken = false;
                    const float fx = (x + 0.5f) * SuitCubeEdge, fy = y * SuitCubeEdge,
                                fz = (z + 0.5f) * SuitCubeEdge;
                    for (const SuitCube& c : cubes)
                        taken = taken || (c.X == fx && c.Y == fy && c.Z == fz);
                    if (!taken) cubes.push_back(SuitCube{fx, fy, fz, {b.R, b.G, b.B, 255}});
                }
    return cubes;
}

} // namespace

const std::vector<SuitCube>& SuitFigure() {
    static const std::vector<SuitCube> figure = BuildFigure();
    return figure;
}

int SuitFigureToGpu(const ShownPlayer& player, SceneRecord* scene) {
    const std::vector<SuitCube>& figure = SuitFigure();
    if (!ReserveSceneComponents(scene, InstanceComponents * static_cast<int64_t>(figure.size()))) return 0;
    // Local forward is -z; a yaw turns it to (-sin yaw, 0, -cos yaw), as the view does.
    const float c = std::cos(player.Yaw), s = std::sin(player.Yaw);
    // An instance of size 1 is a cube of edge 1/16 block around its place.
    const float size = SuitCubeEdge * 16.0f;
    for (const SuitCube& cube : figure) {
        float* l = scene->BuildLocations + scene->BuildCount;
        l[0] = player.Position[0] + cube.X * c + cube.Z * s;
        l[1] = player.Position[1] + cube.Y;
        l[2] = player.Position[2] - cube.X * s + cube.Z * c;
        l[3] = size;
        for (int k = 0; k < InstanceComponents; k++)
            scene->BuildColors[scene->BuildCount + k] = cube.Color[k];
        scene->BuildCount += InstanceComponents;
    }
    return 1;
}

void OtherPlayersToGpu(SceneRecord* scene, double now) {
    for (const ShownPlayer& player : OtherPlayersAt(now))
        SuitFigureToGpu(player, scene);
}
