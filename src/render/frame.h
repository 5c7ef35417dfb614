// One frame: every uploaded voxel instance in a single instanced draw of the cube, seen from the
// player's eye, then the 2D layer (the open GUI screen, or else the HUD), which the GUI hands in
// through two drawing hooks. Depends on core/log, core/options, player/player, render/glutil,
// render/shaders, render/matrices, render/scene and GLEW.
#pragma once

#include "core/options.h"
#include "player/player.h"
#include "render/scene.h"

// Draws the open GUI screen; called while a screen is open (UIModeScreen). Null draws nothing.
extern void (*DrawUIHook)();
// Draws the HUD with a copy of the player record; called in every other mode. Null draws nothing.
extern void (*DrawHUDHook)(Player player);

// Draws one frame at the player's ShipRel position, turned by Pitch and Yaw; of the scene copy
// only DrawCount is read. time is the clock reading of the frame.
void Render(const Player* player, const Options* options, double time, SceneRecord scene);
