// Frame drawing; see frame.h.
#include "render/frame.h"

#include <GL/glew.h>

#include "player/player.h"
#include "render/glutil.h"
#include "render/matrices.h"
#include "render/shaders.h"

void (*DrawUIHook)();
void (*DrawHUDHook)();

void Render(const RenderView& view, const Options*, double, const SceneRecord& scene) {
    GLError("PreRender");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);

    ConstructModelMatrix(Model, view.Pitch, view.Yaw);
    OpenGLHasNoMatrixMultipliction(Projection, Model, ProjectionModel);

    glBindVertexArray(CubeVao);
    glUseProgram(ShaderProgram);
    glUniformMatrix4fv(ShaderProjectionModelLocation, 1, GL_FALSE, ProjectionModel);
    glUniform3f(ShaderCamLocLocation, view.CameraX, view.CameraY, view.CameraZ);
    // With clockwise triangles culled this keeps the faces of the strip seen from outside.
    glFrontFace(GL_CW);
    GLError("PostRenderPrep");

    // Instances past the end of the buffers hold nothing: never draw more than they hold.
    int64_t instances = scene.DrawCount / 4;
    if (instances > SceneTboBytes / 16) instances = SceneTboBytes / 16;
    if (instances > 0 && glDrawElementsInstanced) {
        glDrawElementsInstanced(GL_TRIANGLE_STRIP, 14, GL_UNSIGNED_BYTE, nullptr,
                                static_cast<GLsizei>(instances));
    }
    GLError("Post3DRender");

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
}
