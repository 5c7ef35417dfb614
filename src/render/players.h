// The other players on a server, drawn among the voxels: each a simple space-suit figure (helmet
// with its visor, body, backpack, arms and legs) of little cubes, half a block tall with its eye
// at the player's place, turned to where the player looks, at the place interpolated between
// the states the server sent (player/network). Nothing is drawn when playing alone. The names
// above them are the HUD's (gui/nametags). Depends on player/network, render/scene,
// render/upload and render/window (the clock).
#pragma once

#include <cstdint>
#include <vector>

#include "player/network.h"
#include "render/scene.h"

// Cubes of one figure, in its own frame: x to its right, y up, z to its back, in blocks from the
// eye; each with its colour.
struct SuitCube {
    float X, Y, Z;
    uint8_t Color[4];
};
// The figure's cubes (built once).
const std::vector<SuitCube>& SuitFigure();
// The edge of one cube of the figure, in blocks.
inline constexpr float SuitCubeEdge = 1.0f / 32.0f;
// How far above the eye the name is drawn, in blocks.
inline constexpr float NameHeight = 0.12f;

// The figure of one player turned by its yaw, appended to the scene's Build arrays. Parse thread,
// ParseMutex held. 1, or 0 when the arrays could not grow.
int SuitFigureToGpu(const ShownPlayer& player, SceneRecord* scene);
// Every other player at clock time now.
void OtherPlayersToGpu(SceneRecord* scene, double now);
