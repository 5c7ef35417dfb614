// Frame drawing; see frame.h.
#include "render/frame.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "player/player.h"
#include "render/glutil.h"
#include "render/matrices.h"
#include "render/mirrorplanes.h"
#include "render/screenshot.h"
#include "render/shaders.h"
#include "render/sky.h"

namespace {

constexpr float RadiansPerDegree = 0.017453292f;

} // namespace

void (*DrawUIHook)();
void (*DrawHUDHook)();

void Render(const RenderView& view, const Options* options, double, const SceneRecord& scene) {
    GLError("PreRender");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);

    ConstructModelMatrix(Model, view.Pitch, view.Yaw);
    OpenGLHasNoMatrixMultipliction(Projection, Model, ProjectionModel);
    DrawSky(ProjectionModel);
    glEnable(GL_DEPTH_TEST);

    const bool faces = VoxelDrawPath == VoxelDraw::CameraFaces || !InstancedShaderProgram;
    const VoxelUniforms& u = faces ? FaceUniforms : InstancedUniforms;
    glBindVertexArray(faces ? FaceVao : CubeVao);
    glUseProgram(faces ? ShaderProgram : InstancedShaderProgram);
    glUniformMatrix4fv(u.ProjectionModel, 1, GL_FALSE, ProjectionModel);
    glUniform3f(u.CamLoc, view.CameraX, view.CameraY, view.CameraZ);
    glUniform1f(u.Starlight, options->Starlight);
    glUniform1f(u.Flashlight, options->Flashlight ? 1.0f : 0.0f);
    glUniform1f(u.FlashlightPerPixel, options->HighQualityFlashlight ? 1.0f : 0.0f);
    // The flashlight shines where the player looks: along -z turned by the pitch and the yaw.
    const float pitch = view.Pitch * RadiansPerDegree, yaw = view.Yaw * RadiansPerDegree;
    glUniform3f(u.LookDirection, -std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                -std::cos(yaw) * std::cos(pitch));
    // With clockwise triangles culled this keeps the faces of the strip seen from outside.
    glFrontFace(GL_CW);
    GLError("PostRenderPrep");

    // Instances past the end of the buffers hold nothing: never draw more than they hold.
    int64_t instances = scene.DrawCount / 4;
    if (instances > SceneTboBytes / 16) instances = SceneTboBytes / 16;
    if (faces) {
        // The face records of those voxels that can show from the camera, in batches of the same
        // indices, each moved on to its records by its base vertex (which gl_VertexID includes);
        // vertex numbers stay within a GLint.
        const float camera[3] = {view.CameraX, view.CameraY, view.CameraZ};
        int64_t records = PrepareFaceRecords(instances, camera);
        constexpr int64_t most = INT32_MAX / FaceVerticesPerRecord;
        if (records > most) records = most;
        static std::vector<GLsizei> counts;
        static std::vector<const void*> offsets;
        static std::vector<GLint> bases;
        counts.clear();
        offsets.clear();
        bases.clear();
        for (int64_t first = 0; first < records; first += FaceBatchRecords) {
            const int64_t n = std::min<int64_t>(FaceBatchRecords, records - first);
            counts.push_back(static_cast<GLsizei>(n * FaceIndicesPerRecord));
            offsets.push_back(nullptr);
            bases.push_back(static_cast<GLint>(first * FaceVerticesPerRecord));
        }
        if (!counts.empty())
            glMultiDrawElementsBaseVertex(GL_TRIANGLES, counts.data(), GL_UNSIGNED_SHORT, offsets.data(),
                                          static_cast<GLsizei>(counts.size()), bases.data());
    } else if (instances > 0 && glDrawElementsInstanced) {
        glDrawElementsInstanced(GL_TRIANGLE_STRIP, 14, GL_UNSIGNED_BYTE, nullptr,
                                static_cast<GLsizei>(instances));
    }
    GLError("Post3DRender");
    DrawMirrorPlanes(view, ProjectionModel);

    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glBindVertexArray(Vao2D);
    glUseProgram(Shader2D);
    if (UIMode == UIModeScreen) {
        if (DrawUIHook) DrawUIHook();
    } else if (DrawHUDHook) {
        DrawHUDHook();
    }
    GLError("Post2DRender");
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    TakeRequestedScreenshot(viewport[2], viewport[3]);
}
