// The star sky: the six star images as the faces of a cube around the camera, drawn behind
// everything at the start of each frame. The cube turns with the view (it is drawn with the
// view's rotation and projection only) and never moves with the player's position.
// Depends on core/log, render/shaders (MakeShader, MakeProgram), render/window (the star
// textures, GLError) and GLEW.
#pragma once

// The triangles the sky draws every frame: two for each face of its cube.
inline constexpr int SkyTriangles = 12;

// Builds the sky's program and its cube; call once the star textures are loaded. 1, or 0 with a
// message when its shaders do not build.
int InitSky();
// Draws the sky with the view's rotation and projection matrix, without touching the depth
// buffer; leaves texture unit 0 active. Nothing when InitSky has not succeeded.
void DrawSky(const float projectionModel[16]);
