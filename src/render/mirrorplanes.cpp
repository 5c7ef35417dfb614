// The mirror planes in the 3D view; see mirrorplanes.h.
#include "render/mirrorplanes.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "render/glutil.h"
#include "render/shaders.h"
#include "ship/world.h"

namespace {

// A cell's voxels lie from half a voxel before its coordinate to half a voxel before the next.
constexpr float CellShift = 1.0f / 32.0f;
// The colours of the x, y and z planes: a faint grid over a fainter fill.
constexpr float PlaneColours[3][3] = {{1.0f, 0.25f, 0.2f}, {0.3f, 1.0f, 0.3f}, {0.3f, 0.5f, 1.0f}};
constexpr float GridAlpha = 0.35f, FillAlpha = 0.07f;
// Cells the ship may have grown beyond the box it filled when loaded.
constexpr int ExtentMargin = 8;

GLuint Program = 0, Vao = 0, Vbo = 0;
GLint ProjectionLocation = -1;
bool Failed = false;

// Sets up the GL objects on first use and reports whether drawing is possible. It leaves its own
// vertex array and buffer bound, which DrawMirrorPlanes undoes at its end.
bool Build() {
    if (Program) return true;
    if (Failed) return false;
    // Set before the work starts, so that each early return below leaves it standing. A failed
    // setup is then reported once instead of being retried and logged every frame.
    Failed = true;
    const uint32_t shaders[2] = {MakeShader(GL_VERTEX_SHADER, "config/shaders/MirrorVertShader.txt"),
                                 MakeShader(GL_FRAGMENT_SHADER, "config/shaders/MirrorFragShader.txt")};
    const GLuint program = MakeProgram(2, shaders);
    if (!program) {
        Error("Unable to initialize the mirror planes' shaders: the planes are not drawn");
        return false;
    }
    const GLint point = glGetAttribLocation(program, "MirrorPoint");
    const GLint colour = glGetAttribLocation(program, "MirrorColour");
    if (point < 0 || colour < 0) {
        Error("The mirror planes' shader lacks its vertex inputs: the planes are not drawn");
        return false;
    }
    glGenVertexArrays(1, &Vao);
    glBindVertexArray(Vao);
    glGenBuffers(1, &Vbo);
    glBindBuffer(GL_ARRAY_BUFFER, Vbo);
    glVertexAttribPointer(static_cast<GLuint>(point), 3, GL_FLOAT, GL_FALSE, sizeof(MirrorVertex), nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(point));
    // The colour follows the three position floats, so it starts 12 bytes into a vertex; the
    // stride is the whole MirrorVertex of seven floats.
    glVertexAttribPointer(static_cast<GLuint>(colour), 4, GL_FLOAT, GL_FALSE, sizeof(MirrorVertex),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(static_cast<GLuint>(colour));
    ProjectionLocation = glGetUniformLocation(program, "ProjectionModel");
    // Stored last, because a nonzero Program is what later calls take as proof that the vertex
    // array, buffer and uniform location are ready.
    Program = program;
    Failed = false;
    GLError("Mirror planes init");
    return true;
}

// Turns a point in cell coordinates into a camera-relative vertex. The half-voxel shift is applied
// here, so the geometry code can work with whole cell boundaries.
void Add(std::vector<MirrorVertex>* out, const float p[3], const float camera[3], const float colour[3],
         float alpha) {
    out->push_back(MirrorVertex{p[0] - CellShift - camera[0], p[1] - CellShift - camera[1],
                                p[2] - CellShift - camera[2], colour[0], colour[1], colour[2], alpha});
}

// Expects Vao and Vbo to be bound. Each call replaces the buffer's whole contents; the vertex
// array keeps referring to the same buffer object, so the attributes need no new setup.
void Draw(GLenum mode, const std::vector<MirrorVertex>& vertices) {
    if (vertices.empty()) return;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MirrorVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
}

} // namespace

void MirrorPlaneGeometry(const MirrorPlanes& planes, const float camera[3], const uint16_t* low,
                         const uint16_t* high, std::vector<MirrorVertex>* lines,
                         std::vector<MirrorVertex>* fills) {
    for (int axis = 0; axis < 3; axis++) {
        const MirrorPlane& plane = planes.Axis[axis];
        if (!plane.Active) continue;
        // An even plane lies on the boundary after its cell, an odd one through the middle of it:
        // for Coord 10 that is 11.0 or 10.5.
        const float at = static_cast<float>(plane.Coord) + (plane.Even ? 1.0f : 0.5f);
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        // The grid's cell range on u and v: around the camera, within the ship's extent.
        int from[3], to[3];
        bool empty = false;
        for (int a : {u, v}) {
            const int c = static_cast<int>(std::floor(camera[a]));
            // For a camera at 100.4 this gives 68 to 133, which is 65 cells. The upper end is a
            // boundary, one past the last cell, and the lower end is held at 0 because cell
            // coordinates are not negative.
            from[a] = std::max(0, c - MirrorGridReach);
            to[a] = std::min(ShipCellLimit, c + MirrorGridReach + 1);
            if (low && high) {
                // Narrows the range to the loaded box plus its margin. With low 40 and high 50 the
                // box range is 32 to 59; the camera range 68 to 133 then leaves from above to, and
                // the plane is dropped as empty.
                from[a] = std::max(from[a], low[a] - ExtentMargin);
                to[a] = std::min(to[a], high[a] + 1 + ExtentMargin);
            }
            empty |= from[a] >= to[a];
        }
        if (empty) continue;
        const float* colour = PlaneColours[axis];
        for (int along : {u, v}) {
            const int across = along == u ? v : u;
            // The end is included because boundaries are drawn, not cells: 65 cells need 66 lines
            // in each direction.
            for (int k = from[across]; k <= to[across]; k++) {
                float p[3], q[3];
                p[axis] = q[axis] = at;
                p[across] = q[across] = static_cast<float>(k);
                p[along] = static_cast<float>(from[along]);
                q[along] = static_cast<float>(to[along]);
                Add(lines, p, camera, colour, GridAlpha);
                Add(lines, q, camera, colour, GridAlpha);
            }
        }
        float corner[4][3];
        for (int c = 0; c < 4; c++) {
            corner[c][axis] = at;
            // Bit 0 of c picks the end on u and bit 1 the end on v, so corners 0 and 3 lie
            // diagonally opposite. The two triangles below share that diagonal.
            corner[c][u] = static_cast<float>(c & 1 ? to[u] : from[u]);
            corner[c][v] = static_cast<float>(c & 2 ? to[v] : from[v]);
        }
        for (int c : {0, 1, 3, 0, 3, 2})
            Add(fills, corner[c], camera, colour, FillAlpha);
    }
}

void MirrorMarkGeometry(const MirrorPlanes& planes, const float camera[3], const uint16_t cell[3],
                        std::vector<MirrorVertex>* lines, const Ship* ship) {
    MirrorImage images[MirrorImageLimit];
    const int n = MirrorImagesOf(planes, cell, images);
    constexpr float white[3] = {1.0f, 1.0f, 0.85f};
    constexpr float inset = 0.3f;
    // Starts at 1 because entry 0 is the place cell itself, which gets no mark.
    for (int k = 1; k < n; k++) {
        // A copy never goes into a taken cell.
        if (ship && ShipTest(images[k].Cell[0], images[k].Cell[1], images[k].Cell[2], ship)) continue;
        // The twelve edges of a small cube inside the cell.
        float lo[3], hi[3];
        for (int a = 0; a < 3; a++) {
            // The inset leaves a cube 0.4 cells wide in the middle of the cell: for cell 12 it
            // runs from 12.3 to 12.7.
            lo[a] = static_cast<float>(images[k].Cell[a]) + inset;
            hi[a] = static_cast<float>(images[k].Cell[a]) + 1.0f - inset;
        }
        for (int axis = 0; axis < 3; axis++) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // Four parallel edges run along each axis, one for each combination of low and high on
            // the other two axes, which makes twelve lines or 24 vertices a mark.
            for (int c = 0; c < 4; c++) {
                float p[3], q[3];
                p[u] = q[u] = c & 1 ? hi[u] : lo[u];
                p[v] = q[v] = c & 2 ? hi[v] : lo[v];
                p[axis] = lo[axis];
                q[axis] = hi[axis];
                Add(lines, p, camera, white, 0.9f);
                Add(lines, q, camera, white, 0.9f);
            }
        }
    }
}

void DrawMirrorPlanes(const RenderView& view, const float projectionModel[16]) {
    if (view.ShipIndex >= SolarSystem.Ships.size()) return;
    const Ship* ship = &SolarSystem.Ships[view.ShipIndex];
    const MirrorPlanes planes = ShownMirrorPlanes(ship);
    // The plane count is tested first, so the shaders are not loaded until a plane is to be shown.
    if (ActiveMirrorPlanes(planes) == 0 || !Build()) return;
    const float camera[3] = {view.CameraX, view.CameraY, view.CameraZ};
    // The box the ship filled when it was loaded (its statistics are not kept up to date).
    const ShipStatistics* s = ship->Statistics;
    const uint16_t low[3] = {s ? s->MinX : uint16_t{0}, s ? s->MinY : uint16_t{0}, s ? s->MinZ : uint16_t{0}};
    const uint16_t high[3] = {s ? s->MaxX : uint16_t{0}, s ? s->MaxY : uint16_t{0},
                              s ? s->MaxZ : uint16_t{0}};
    std::vector<MirrorVertex> lines, fills, marks;
    // Without statistics null pointers are passed rather than the zeros above, which would
    // otherwise clip the grids to a box around cell 0.
    MirrorPlaneGeometry(planes, camera, s ? low : nullptr, s ? high : nullptr, &lines, &fills);
    const uint16_t* cell = view.PlaceCell;
    if (!view.PreviewOff && (cell[0] || cell[1] || cell[2]))
        MirrorMarkGeometry(planes, camera, cell, &marks, ship);

    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    // The fills are single sheets seen from either side, so culling must be off for them. Depth
    // writes go off as well, so that one translucent plane does not hide another.
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glUseProgram(Program);
    // The matrix needs no camera translation, since the vertices were made relative to the camera
    // already.
    glUniformMatrix4fv(ProjectionLocation, 1, GL_FALSE, projectionModel);
    glBindVertexArray(Vao);
    glBindBuffer(GL_ARRAY_BUFFER, Vbo);
    glEnable(GL_DEPTH_TEST);
    Draw(GL_TRIANGLES, fills);
    Draw(GL_LINES, lines);
    // The marks show through the blocks in front of them.
    glDisable(GL_DEPTH_TEST);
    Draw(GL_LINES, marks);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    if (cull) glEnable(GL_CULL_FACE);
    // The voxel draw's buffers stay bound as they were.
    glBindBuffer(GL_ARRAY_BUFFER, CubeVbo);
    glBindVertexArray(CubeVao);
    glUseProgram(ShaderProgram);
    GLError("Mirror planes");
}
