// The renderer's 4 x 4 matrices, built on the CPU because a core-profile context has no matrix
// stack: the 3D perspective and 2D orthographic projections, the camera rotation of a frame, the
// translation and z rotation of a 2D element, and the product of two matrices.
//
// A matrix is 16 floats in column-major order (row r, column c at index 4c + r), acting on column
// vectors, and goes to GL as stored. Angles are in degrees. Depends on core/options.
#pragma once

// 3D perspective projection, rebuilt on every resize.
extern float Projection[16];
// 2D projection of the window in pixels, origin at the window centre, rebuilt on every resize.
extern float Projection2D[16];
// The camera rotation of the frame; scratch for the model matrix of a 2D element.
extern float Model[16];
// Projection x Model of the last frame; the scene parse builds its view frustum from it.
extern float ProjectionModel[16];
// Projection2D x the model matrix of the 2D element being drawn.
extern float ProjectionModel2D[16];
// Scratch for one 2D element's translation and rotation.
extern float TranslationMatrix[16];
extern float RotationMatrix[16];

// Symmetric perspective frustum with vertical field of view fovY (degrees).
void BuildProjectionMatrix(float* out, float fovY, float aspect, float near, float far);
// Pixel projection for the current ScreenWidth x ScreenHeight: (W/2, H/2) is the top-right
// corner, z becomes -z.
void BuildOrthoProjectionMatrix(float* out);
// Rotation about x by -pitch degrees times rotation about y by -yaw degrees (no translation:
// the shader subtracts the camera position).
void ConstructModelMatrix(float* out, float pitch, float yaw);
void ConstructTranslationMatrix(float* out, float x, float y, float z);
// Rotation about z, counter-clockwise on the screen for a positive angle.
void ConstructZRotMatrix(float* out, float angle);
// out = a x b; out is cleared first, so it must be a third matrix.
void OpenGLHasNoMatrixMultipliction(const float* a, const float* b, float* out);
