// The star sky; see sky.h.
#include "render/sky.h"

#include <GL/glew.h>

#include "core/log.h"
#include "render/glutil.h"
#include "render/shaders.h"

namespace {

GLuint SkyProgram, SkyVao, SkyVbo;
GLuint SkyTextures[6];
GLint SkyProjectionModelLocation = -1;

// Star image i of the six covers face i: +x, -x, +y, -y, +z, -z, with the usual cube-map axes
// (the images are made that way, so the faces meet without seams). Each face is a strip of four
// corners (x, y, z, u, v) on the cube of half edge 1 around the camera.
constexpr int FaceFloats = 4 * 5;

// Where direction d (on face's side of the cube, its major axis 1) lies on the face's image.
void FacePlace(int face, const float d[3], float* u, float* v) {
    float s, t;
    switch (face) {
    case 0:
        s = -d[2], t = -d[1];
        break;
    case 1:
        s = d[2], t = -d[1];
        break;
    case 2:
        s = d[0], t = d[2];
        break;
    case 3:
        s = d[0], t = -d[2];
        break;
    case 4:
        s = d[0], t = -d[1];
        break;
    default:
        s = -d[0], t = -d[1];
        break;
    }
    *u = (s + 1) * 0.5f;
    *v = (t + 1) * 0.5f;
}

void BuildFaces(float out[6 * FaceFloats]) {
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int face = 0; face < 6; face++) {
        const int axis = face / 2;
        for (int c = 0; c < 4; c++) {
            float* v = out + face * FaceFloats + c * 5;
            v[axis] = face % 2 ? -1.0f : 1.0f;
            v[(axis + 1) % 3] = corners[c][0];
            v[(axis + 2) % 3] = corners[c][1];
            FacePlace(face, v, &v[3], &v[4]);
        }
    }
}

} // namespace

int InitSky(const uint32_t stars[6]) {
    for (int face = 0; face < 6; face++)
        SkyTextures[face] = stars[face];
    const uint32_t shaders[2] = {MakeShader(GL_VERTEX_SHADER, "config/shaders/SkyVertShader.txt"),
                                 MakeShader(GL_FRAGMENT_SHADER, "config/shaders/SkyFragShader.txt")};
    SkyProgram = MakeProgram(2, shaders);
    if (!SkyProgram) return Error("Unable to initialize the star sky's shaders");
    float faces[6 * FaceFloats];
    BuildFaces(faces);
    glGenVertexArrays(1, &SkyVao);
    glBindVertexArray(SkyVao);
    glGenBuffers(1, &SkyVbo);
    glBindBuffer(GL_ARRAY_BUFFER, SkyVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof faces, faces, GL_STATIC_DRAW);
    const GLint corner = glGetAttribLocation(SkyProgram, "SkyCorner");
    const GLint place = glGetAttribLocation(SkyProgram, "SkyPlace");
    if (corner < 0 || place < 0) return Error("The star sky's shader lacks its vertex inputs");
    glVertexAttribPointer(static_cast<GLuint>(corner), 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(corner));
    glVertexAttribPointer(static_cast<GLuint>(place), 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(static_cast<GLuint>(place));
    glUseProgram(SkyProgram);
    glUniform1i(glGetUniformLocation(SkyProgram, "Stars"), 2);
    SkyProjectionModelLocation = glGetUniformLocation(SkyProgram, "ProjectionModel");
    // The voxel draw's buffers stay bound as they were.
    glBindBuffer(GL_ARRAY_BUFFER, CubeVbo);
    glBindVertexArray(CubeVao);
    glUseProgram(ShaderProgram);
    GLError("Sky init");
    return 1;
}

void DrawSky(const float projectionModel[16]) {
    if (!SkyProgram) return;
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glUseProgram(SkyProgram);
    glUniformMatrix4fv(SkyProjectionModelLocation, 1, GL_FALSE, projectionModel);
    glBindVertexArray(SkyVao);
    glActiveTexture(GL_TEXTURE2);
    for (int face = 0; face < 6; face++) {
        glBindTexture(GL_TEXTURE_2D, SkyTextures[face]);
        glDrawArrays(GL_TRIANGLE_STRIP, face * 4, 4);
    }
    glActiveTexture(GL_TEXTURE0);
    glDepthMask(GL_TRUE);
    if (cull) glEnable(GL_CULL_FACE);
    GLError("Sky");
}
