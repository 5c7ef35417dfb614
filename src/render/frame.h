// One frame: every uploaded voxel in a single draw of the faces of its cube on the camera's side
// (or, with VoxelDrawPath set to the instanced cube, one instance of the cube strip each), seen
// from the view's eye, then the 2D layer (the open GUI screen, or else the HUD), which the GUI hands in
// through two drawing hooks. Depends on core/log, core/options, player/player (UIMode), render/view,
// render/glutil, render/shaders, render/matrices, render/scene and GLEW.
#pragma once

#include "core/options.h"
#include "render/scene.h"
#include "render/view.h"

// Draws the open GUI screen; called while a screen is open (UIModeScreen). Null draws nothing.
extern void (*DrawUIHook)();
// Draws the HUD; called in every other mode. Null draws nothing.
extern void (*DrawHUDHook)();

// Draws one frame at the view's camera position, turned by its Pitch and Yaw; of the scene only
// DrawCount is read. time is the clock reading of the frame.
void Render(const RenderView& view, const Options* options, double time, const SceneRecord& scene);
