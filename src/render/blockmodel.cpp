// One block drawn on its own; see blockmodel.h.
#include "render/blockmodel.h"

#include <GL/glew.h>

#include <map>
#include <tuple>

#include "core/options.h"
#include "data/components.h"
#include "data/graphics3mp.h"
#include "data/materials.h"
#include "render/cache.h"
#include "render/matrices.h"
#include "render/shaders.h"
#include "ship/tables.h"

namespace {

// The ship's default colour noise, which a new ship starts with.
constexpr float DefaultScruffiness = 0.1f;
// Models kept before the store is emptied and started again.
constexpr size_t MaxKeptModels = 48;
// The camera: a narrow view from far enough that a turning block fills most of the rectangle.
constexpr float ModelFieldOfView = 30.0f, ModelDistance = 3.6f;

GLuint ModelLocationBuffer, ModelLocationTexture, ModelColorBuffer, ModelColorTexture, ModelFaceBuffer,
    ModelFaceTexture;
// One batch of the camera-facing draw holds every voxel a model can have.
static_assert(GraphicVoxelCount * MaxFaceRecordsPerVoxel <= static_cast<int>(FaceBatchRecords));

bool MakeBuffers() {
    if (ModelLocationTexture) return true;
    if (!glGenBuffers || !glTexBuffer) return false;
    glGenBuffers(1, &ModelLocationBuffer);
    glGenBuffers(1, &ModelColorBuffer);
    glGenBuffers(1, &ModelFaceBuffer);
    glGenTextures(1, &ModelLocationTexture);
    glGenTextures(1, &ModelColorTexture);
    glGenTextures(1, &ModelFaceTexture);
    glBindBuffer(GL_TEXTURE_BUFFER, ModelLocationBuffer);
    glBufferData(GL_TEXTURE_BUFFER, 16 * GraphicVoxelCount, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_TEXTURE_BUFFER, ModelColorBuffer);
    glBufferData(GL_TEXTURE_BUFFER, 4 * GraphicVoxelCount, nullptr, GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, ModelLocationTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, ModelLocationBuffer);
    // No face of a model's voxel is marked covered: the camera-facing faces are all drawn, voxel
    // v's three from record 3 v on.
    std::vector<uint32_t> records;
    AppendFaceRecords(nullptr, 0, GraphicVoxelCount, &records);
    glBindBuffer(GL_TEXTURE_BUFFER, ModelFaceBuffer);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(records.size() * 4), records.data(), GL_STATIC_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, ModelColorTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, ModelColorBuffer);
    glBindTexture(GL_TEXTURE_BUFFER, ModelFaceTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, ModelFaceBuffer);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    return true;
}

} // namespace

bool BuildBlockModel(uint16_t material, uint16_t component, uint8_t rotation, uint8_t spin, BlockModel* out,
                     bool solid) {
    *out = BlockModel{};
    if (!MaterialDescribed(material) || !ComponentDescribed(component)) return false;
    const Component& c = ComponentsArray[component];
    const Material& m = MaterialsArray[material];
    const GraphicVoxel* culled = c.culledGraphic ? c.culledGraphic : c.graphic;
    const BlockOrientation* orientation = rotation == 0 ? nullptr : OrientationOf(rotation, spin & 3);
    if (rotation != 0 && !orientation) return false;

    // A white lamp in the block's own cell lights every voxel fully, as a lamp beside it would.
    CacheLights lights;
    lights.Count = 0;
    AddCacheLight(&lights, 0, 0, 0, 255, 255, 255);
    const VoxelColorContext context{
        8, 8, 8, 8u + 125u * 8u * 8u, &m, DefaultScruffiness, DefaultScruffiness, &lights, 0};

    std::vector<float> translucentLocations;
    std::vector<uint8_t> translucentColors;
    for (int i = 0; i < GraphicVoxelCount; i++) {
        const GraphicVoxel& v = culled[i];
        // Alpha 1 marks a voxel that is never drawn.
        if (v.alpha <= 1) continue;
        const int cell = orientation ? orientation->CellOfVoxel[i] : i;
        const int cx = cell & 15, cy = (cell >> 4) & 15, cz = cell >> 8;
        const bool translucent = !solid && TranslucentVoxel(v.alpha, m);
        uint8_t rgba[4];
        ExposedVoxelColor(v, static_cast<uint16_t>(i), cx, cy, cz, context, translucent, rgba);
        const float location[4] = {(static_cast<float>(cx) - 7.5f) / 16.0f,
                                   (static_cast<float>(cy) - 7.5f) / 16.0f,
                                   (static_cast<float>(cz) - 7.5f) / 16.0f, 1.0f};
        std::vector<float>& locations = translucent ? translucentLocations : out->Locations;
        std::vector<uint8_t>& colors = translucent ? translucentColors : out->Colors;
        locations.insert(locations.end(), location, location + 4);
        colors.insert(colors.end(), rgba, rgba + 4);
    }
    out->Opaque = out->Count();
    out->Locations.insert(out->Locations.end(), translucentLocations.begin(), translucentLocations.end());
    out->Colors.insert(out->Colors.end(), translucentColors.begin(), translucentColors.end());
    return true;
}

const BlockModel& CachedBlockModel(uint16_t material, uint16_t component, uint8_t rotation, uint8_t spin,
                                   bool solid) {
    static std::map<std::tuple<uint16_t, uint16_t, uint8_t, uint8_t, bool>, BlockModel> kept;
    const auto key =
        std::make_tuple(material, component, rotation, static_cast<uint8_t>(rotation ? spin & 3 : 0), solid);
    auto found = kept.find(key);
    if (found != kept.end()) return found->second;
    if (kept.size() >= MaxKeptModels) kept.clear();
    BlockModel& model = kept[key];
    BuildBlockModel(material, component, rotation, spin, &model, solid);
    return model;
}

void DrawBlockModel(const BlockModel& model, int x, int y, int width, int height, float yaw, float pitch) {
    const int count = model.Count();
    if (count <= 0 || width <= 0 || height <= 0 || !ShaderProgram || !FaceVao || !MakeBuffers()) return;

    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint program = 0, vertexArray = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);

    glBindBuffer(GL_TEXTURE_BUFFER, ModelLocationBuffer);
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(count) * 16, model.Locations.data());
    glBindBuffer(GL_TEXTURE_BUFFER, ModelColorBuffer);
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(count) * 4, model.Colors.data());
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_BUFFER, ModelLocationTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_BUFFER, ModelColorTexture);
    glActiveTexture(GL_TEXTURE0 + FaceTextureUnit);
    glBindTexture(GL_TEXTURE_BUFFER, ModelFaceTexture);

    // The rectangle gets a depth of its own.
    glViewport(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);

    // The camera stands ModelDistance in front of the turned block: in the block's own space it
    // lies at turn^-1 (0, 0, D), the third row of the rotation times D (the matrices are column
    // major), and the matrix keeps rotation and projection only, as the voxel shader expects.
    float projection[16], turn[16], matrix[16];
    BuildProjectionMatrix(projection, ModelFieldOfView,
                          static_cast<float>(width) / static_cast<float>(height), 0.5f, 10.0f);
    ConstructModelMatrix(turn, pitch, yaw);
    OpenGLHasNoMatrixMultipliction(projection, turn, matrix);
    const float camera[3] = {ModelDistance * turn[2], ModelDistance * turn[6], ModelDistance * turn[10]};

    // The game's own voxel draw: the camera-facing faces of each voxel, pulled by vertex number.
    glBindVertexArray(FaceVao);
    glUseProgram(ShaderProgram);
    glUniformMatrix4fv(FaceUniforms.ProjectionModel, 1, GL_FALSE, matrix);
    glUniform3f(FaceUniforms.CamLoc, camera[0], camera[1], camera[2]);
    glUniform1f(FaceUniforms.Starlight, QuorvaneOptions.Starlight);
    glUniform1f(FaceUniforms.Flashlight, 0.0f);
    glUniform1f(FaceUniforms.FlashlightPerPixel, 0.0f);
    glFrontFace(GL_CW);
    glDrawElements(GL_TRIANGLES, count * MaxFaceRecordsPerVoxel * FaceIndicesPerRecord, GL_UNSIGNED_SHORT,
                   nullptr);
    glFrontFace(GL_CCW);

    // Back to the 2D layer's state, with the scene's instance buffers bound again.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glActiveTexture(GL_TEXTURE0 + FaceTextureUnit);
    glBindTexture(GL_TEXTURE_BUFFER, TextureFaces);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_BUFFER, TextureColors);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_BUFFER, TextureDirect);
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
}

void FillWindowRectangle(int x, int y, int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    if (width <= 0 || height <= 0 || !ShaderProgram) return;
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glClearColor(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glDisable(GL_SCISSOR_TEST);
}
