// The star sky: the six star images as the faces of a cube around the camera, drawn behind
// everything at the start of each frame. The cube turns with the view (it is drawn with the
// view's rotation and projection only) and never moves with the player's position.
// Depends on core/log, render/glutil (GLError), render/shaders (MakeShader, MakeProgram) and
// GLEW.
#pragma once

#include <cstdint>

// The triangles the sky draws every frame: two for each face of its cube.
inline constexpr int SkyTriangles = 12;

// Builds the sky's program and its cube over the six star textures (faces +x, -x, +y, -y, +z,
// -z), once they are loaded. 1, or 0 with a message when its shaders do not build.
int InitSky(const uint32_t stars[6]);
// Draws the sky with the view's rotation and projection matrix, without touching the depth
// buffer; leaves texture unit 0 active. Nothing when InitSky has not succeeded.
void DrawSky(const float projectionModel[16]);
