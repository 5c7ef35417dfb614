// The renderer's matrices: the projections, the camera rotation, the 2D element matrices and the
// product, checked by what they do to points and directions.
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "core/options.h"
#include "render/matrices.h"

namespace {

using Vec4 = std::array<float, 4>;
using Mat = std::array<float, 16>;

// m x v for a column-major matrix.
Vec4 Apply(const float* m, Vec4 v) {
    Vec4 out{};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out[r] += m[4 * c + r] * v[c];
    return out;
}

Mat Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

void ExpectNear(Vec4 actual, Vec4 expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

TEST(MatricesTest, PerspectiveProjection) {
    Mat m;
    m.fill(7.0f);
    BuildProjectionMatrix(m.data(), 90.0f, 1.0f, 0.1f, 10000.0f);
    Mat expected{};
    expected[0] = expected[5] = 1.0f;
    expected[10] = -1.00002f;
    expected[11] = -1.0f;
    expected[14] = -0.200002f;
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(m[i], expected[i], 1e-6f) << "m" << i;

    // At 75 degrees and 4:3 a point on the upper edge of the view lands on the top of the clip
    // volume, one on the right edge on its right side; the near and far planes map to -1 and 1.
    BuildProjectionMatrix(m.data(), 75.0f, 4.0f / 3.0f, 0.1f, 10000.0f);
    float t = std::tan(37.5f * 3.14159265f / 180.0f);
    Vec4 top = Apply(m.data(), {0, 5 * t, -5, 1});
    EXPECT_NEAR(top[1] / top[3], 1.0f, 1e-5f);
    Vec4 right = Apply(m.data(), {5 * t * 4 / 3, 0, -5, 1});
    EXPECT_NEAR(right[0] / right[3], 1.0f, 1e-5f);
    Vec4 nearPoint = Apply(m.data(), {0, 0, -0.1f, 1});
    EXPECT_NEAR(nearPoint[2] / nearPoint[3], -1.0f, 1e-4f);
    Vec4 farPoint = Apply(m.data(), {0, 0, -10000, 1});
    EXPECT_NEAR(farPoint[2] / farPoint[3], 1.0f, 1e-4f);
}

TEST(MatricesTest, OrthoProjectionCoversTheWindowInPixels) {
    QuorvaneOptions.ScreenWidth = 1920;
    QuorvaneOptions.ScreenHeight = 1080;
    Mat m;
    BuildOrthoProjectionMatrix(m.data());
    ExpectNear(Apply(m.data(), {960, 540, 0, 1}), {1, 1, 0, 1});
    ExpectNear(Apply(m.data(), {-960, -540, 0, 1}), {-1, -1, 0, 1});
    ExpectNear(Apply(m.data(), {0, 0, 0.9f, 1}), {0, 0, -0.9f, 1});
    QuorvaneOptions.ScreenWidth = 640;
    QuorvaneOptions.ScreenHeight = 480;
    BuildOrthoProjectionMatrix(m.data());
    ExpectNear(Apply(m.data(), {320, -240, 0, 1}), {1, -1, 0, 1});
}

TEST(MatricesTest, CameraRotation) {
    struct Case {
        float pitch, yaw;
        Vec4 world, eye; // a world direction and where it points for the camera
    } cases[] = {
        {0, 0, {1, 2, 3, 0}, {1, 2, 3, 0}},
        {90, 0, {0, 1, 0, 0}, {0, 0, -1, 0}}, // looking straight up
        {90, 0, {0, 0, -1, 0}, {0, -1, 0, 0}},
        {0, 90, {-1, 0, 0, 0}, {0, 0, -1, 0}}, // looking along -x
        {0, 90, {1, 0, 0, 0}, {0, 0, 1, 0}},
        {-90, 0, {0, -1, 0, 0}, {0, 0, -1, 0}}, // looking straight down
        {0, 180, {0, 0, 1, 0}, {0, 0, -1, 0}},  // looking along +z
        {90, 90, {0, 1, 0, 0}, {0, 0, -1, 0}},  // up is up whatever the yaw
        {45, 90, {-1, 1, 0, 0}, {0, 0, -1.4142135f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
        Mat m;
        ConstructModelMatrix(m.data(), c.pitch, c.yaw);
        ExpectNear(Apply(m.data(), c.world), c.eye);
    }
    Mat m;
    ConstructModelMatrix(m.data(), 0, 0);
    EXPECT_EQ(m, Identity());
}

TEST(MatricesTest, TranslationAndZRotation) {
    Mat t, r;
    ConstructTranslationMatrix(t.data(), 3, -4, 0.9f);
    ExpectNear(Apply(t.data(), {1, 1, 0, 1}), {4, -3, 0.9f, 1});
    ExpectNear(Apply(t.data(), {1, 1, 0, 0}), {1, 1, 0, 0}); // directions do not move

    ConstructZRotMatrix(r.data(), 90);
    ExpectNear(Apply(r.data(), {1, 0, 0, 1}), {0, 1, 0, 1});
    ConstructZRotMatrix(r.data(), 30);
    ExpectNear(Apply(r.data(), {1, 0, 5, 1}), {0.8660254f, 0.5f, 5, 1});

    // An element is turned about its own centre, then moved: translation x rotation.
    Mat element;
    ConstructZRotMatrix(r.data(), 90);
    OpenGLHasNoMatrixMultipliction(t.data(), r.data(), element.data());
    ExpectNear(Apply(element.data(), {2, 0, 0, 1}), {3, -2, 0.9f, 1});
}

TEST(MatricesTest, Product) {
    Mat a, b, out;
    for (int i = 0; i < 16; i++) {
        a[i] = static_cast<float>(i + 1);
        b[i] = static_cast<float>((i * 7) % 5 - 2);
    }
    Mat identity = Identity();
    out.fill(99);
    OpenGLHasNoMatrixMultipliction(identity.data(), b.data(), out.data());
    EXPECT_EQ(out, b);
    OpenGLHasNoMatrixMultipliction(b.data(), identity.data(), out.data());
    EXPECT_EQ(out, b);

    // (A x B) v = A (B v), and the order matters.
    OpenGLHasNoMatrixMultipliction(a.data(), b.data(), out.data());
    Vec4 v{1, -2, 3, 0.5f};
    ExpectNear(Apply(out.data(), v), Apply(a.data(), Apply(b.data(), v)), 1e-3f);
    // Row 0 of A is (1, 5, 9, 13), column 0 of B is (-2, 0, 2, -1).
    EXPECT_EQ(out[0], 1 * -2 + 5 * 0 + 9 * 2 + 13 * -1);
    Mat reversed;
    OpenGLHasNoMatrixMultipliction(b.data(), a.data(), reversed.data());
    EXPECT_NE(out, reversed);

    // The frame's Projection x Model with no rotation is the projection itself.
    Mat projection, model;
    BuildProjectionMatrix(projection.data(), 75, 1.5f, 0.1f, 10000);
    ConstructModelMatrix(model.data(), 0, 0);
    OpenGLHasNoMatrixMultipliction(projection.data(), model.data(), out.data());
    EXPECT_EQ(out, projection);
}

} // namespace
