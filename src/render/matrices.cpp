// Matrix builders; see matrices.h.
#include "render/matrices.h"

#include <cmath>
#include <cstring>

#include "core/options.h"

// Fills caller-supplied arrays of sixteen floats with projections, rotations and translations, and
// multiplies two such arrays into a third. Each builder writes all sixteen elements, so an output
// array needs no preparation. The arrays defined here are plain shared storage: a builder touches
// the one passed to it, and its caller decides when the contents are current.
float Projection[16];
float Projection2D[16];
float Model[16];
float ProjectionModel[16];
float ProjectionModel2D[16];
float TranslationMatrix[16];
float RotationMatrix[16];

namespace {

void Identity(float* out) {
    memset(out, 0, 16 * sizeof(float));
    out[0] = out[5] = out[10] = out[15] = 1.0f;
}

} // namespace

void BuildProjectionMatrix(float* out, float fovY, float aspect, float near, float far) {
    // The factor is pi / 360, which halves the angle and turns it into radians. A fovY of 90 gives
    // tan 45 = 1, so top equals near and out[5] becomes 1.
    float top = static_cast<float>(near * std::tan(static_cast<double>(fovY) * 0.008726646));
    memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f * near / (2.0f * aspect * top);
    out[5] = 2.0f * near / (2.0f * top);
    // With out[11] = -1 the clip w is -z, so after the division z = -near lands on -1 and z = -far
    // on 1. The two distances must differ.
    out[10] = -(near + far) / (far - near);
    out[11] = -1.0f;
    out[14] = -2.0f * near * far / (far - near);
    out[15] = 0.0f;
}

void BuildOrthoProjectionMatrix(float* out) {
    memset(out, 0, 16 * sizeof(float));
    // In a window 800 pixels wide the factor is 0.0025, so x = 400 reaches the clip edge at 1.
    out[0] = 2.0f / QuorvaneOptions.ScreenWidth;
    out[5] = 2.0f / QuorvaneOptions.ScreenHeight;
    out[10] = -1.0f;
    out[15] = 1.0f;
}

void ConstructModelMatrix(float* out, float pitch, float yaw) {
    double a = pitch * -0.017453292, b = yaw * -0.017453292;
    float rx[16], ry[16];
    Identity(rx);
    rx[5] = static_cast<float>(std::cos(a));
    rx[6] = static_cast<float>(std::sin(a));
    rx[9] = -static_cast<float>(std::sin(a));
    rx[10] = static_cast<float>(std::cos(a));
    Identity(ry);
    ry[0] = static_cast<float>(std::cos(b));
    ry[2] = -static_cast<float>(std::sin(b));
    ry[8] = static_cast<float>(std::sin(b));
    ry[10] = static_cast<float>(std::cos(b));
    // With column vectors rx x ry applies the yaw first and the pitch after it; swapping the
    // arguments gives a different view.
    OpenGLHasNoMatrixMultipliction(rx, ry, out);
}

void ConstructTranslationMatrix(float* out, float x, float y, float z) {
    Identity(out);
    out[12] = x;
    out[13] = y;
    out[14] = z;
}

void ConstructZRotMatrix(float* out, float angle) {
    double phi = angle * 0.017453292;
    memset(out, 0, 16 * sizeof(float));
    out[0] = static_cast<float>(std::cos(phi));
    out[1] = static_cast<float>(std::sin(phi));
    out[4] = -static_cast<float>(std::sin(phi));
    out[5] = static_cast<float>(std::cos(phi));
    out[10] = 1.0f;
    out[15] = 1.0f;
}

void OpenGLHasNoMatrixMultipliction(const float* a, const float* b, float* out) {
    memset(out, 0, 16 * sizeof(float));
    // Column j of the result is a applied to column j of b. The sums build up in out while a and b
    // are still being read, so out may not overlap either.
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 4; k++)
                out[4 * j + i] += a[4 * k + i] * b[4 * j + k];
}
