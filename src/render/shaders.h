// Everything the voxel draw needs on the GPU: the 3D program, which draws only faces of voxel
// cubes on the camera's side, pulling everything by vertex number: a face record names a voxel
// and an axis, the shader picks that axis's face on the camera's side and fetches the voxel's
// data (four vertex numbers a record, named by 6 indices; batches of FaceBatchRecords records
// from one index buffer, each moved on by its base vertex; no vertex arrays are read). An axis
// whose two faces the voxel's cache entry marks as covered gets no record at all, and a covered
// face the shader picks is moved out of the view. The buffer textures hold one location texel
// (RGBA32F: x, y, z, size) and one colour texel (RGBA8) per voxel and one R32UI texel per face
// record; plus the 2D program and vertex array of the GUI. The older draw, one instance
// of a 14-index cube strip per voxel (every face, whatever covers it), stays available (its
// program is built on request) so that the two can be compared on the same scene; both draw
// the strip's own triangles of every face they draw. Shader sources are read from
// "config/shaders/", where "@" starts a comment that runs to the end of its line. Depends on
// core/log, core/options, render/glutil (GLError) and GLEW.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// GL object names (0 = not made yet).
extern uint32_t CubeVao, CubeVbo, CubeIbo;
extern uint32_t SceneTbo, TextureDirect;    // instance locations, 16 bytes per instance
extern uint32_t SceneColors, TextureColors; // instance colours, 4 bytes per instance
extern uint32_t SceneFaces, TextureFaces;   // face records, 4 bytes each (R32UI)
// The texture unit of the face records (the star sky uses unit 2).
inline constexpr int FaceTextureUnit = 3;
extern uint32_t ShaderProgram, Shader2D;
// The uniforms of ShaderProgram (the camera-facing draw).
extern int32_t ShaderProjectionModelLocation, ShaderCamLocLocation, ShaderStarlightLocation;
// The flashlight's uniforms: on (0 or 1), per pixel (0 or 1) and the view direction.
extern int32_t ShaderFlashlightLocation, ShaderFlashlightPerPixelLocation, ShaderLookDirectionLocation;
// The empty vertex array of the camera-facing draw.
extern uint32_t FaceVao, FaceIbo;
// The instanced cube's program (0 until InitInstancedShaders built it).
extern uint32_t InstancedShaderProgram;

// The per-frame uniforms of one voxel program.
struct VoxelUniforms {
    int32_t ProjectionModel = -1, CamLoc = -1, Starlight = -1, Flashlight = -1, FlashlightPerPixel = -1,
            LookDirection = -1;
};
extern VoxelUniforms FaceUniforms, InstancedUniforms;

// How frames draw the voxels: the camera-facing faces (the game's) or the instanced cube strip.
enum class VoxelDraw : uint8_t { CameraFaces, InstancedCube };
extern VoxelDraw VoxelDrawPath;
// Vertex numbers and indices of one face record in the camera-facing draw (four corners and two
// triangles), its most records for one voxel (one for each axis), and the triangles of a voxel
// with nothing covered in each draw.
inline constexpr int FaceVerticesPerRecord = 4, FaceIndicesPerRecord = 6, MaxFaceRecordsPerVoxel = 3;
inline constexpr int TrianglesPerVoxel[2] = {6, 12};
// Records of one batch of the camera-facing draw (their vertex numbers fit 16-bit indices).
inline constexpr uint32_t FaceBatchRecords = 16384;
// A face record: the voxel's number above 4 bits, its axis (0 x, 1 y, 2 z) in bits 2-3, and the
// voxel's covered bits of that axis in bits 0-1 (bit 0 the positive face, bit 1 the negative).
// Voxel numbers stay below 2^28 (UploadFaceRecords keeps to the voxels below that).
inline constexpr int FaceRecordVoxelShift = 4;
inline constexpr uint32_t FaceRecord(uint32_t voxel, int axis, uint8_t covered) {
    return voxel << FaceRecordVoxelShift | static_cast<uint32_t>(axis) << 2 |
           ((static_cast<uint32_t>(covered) >> (2 * axis)) & 3u);
}
// Appends the records of voxels first .. first + count - 1 to out, in voxel order and axis order
// within a voxel: one for every axis whose two faces the voxel's covered byte (bit 2 axis, plus 1
// for the negative side) does not both mark. covered is indexed from first; null marks nothing
// covered. The number of records appended.
int64_t AppendFaceRecords(const uint8_t* covered, uint32_t first, int64_t count, std::vector<uint32_t>* out);
// Makes the records of the first voxels (covered bytes as above, null for none; locations 4
// floats a voxel, as in the location buffer) the scene's face records. They are kept here; the
// draw uploads the ones it needs (the buffer grows as needed, up to what the driver's texture
// buffers hold). The number of records kept.
int64_t UploadFaceRecords(const uint8_t* covered, const float* locations, int64_t voxels);
// The kept records that belong to the first voxels of the scene.
int64_t FaceRecordsOfVoxels(int64_t voxels);
// Uploads the records of the first voxels that can show anything from a camera at camera[3]
// (those whose face on the camera's side, as the shader picks it, is not covered), in their
// order, unless the last call uploaded the same ones. The number of records in the buffer.
int64_t PrepareFaceRecords(int64_t voxels, const float camera[3]);
// The cube strip's twelve triangles as four corners for each face (+x, -x, +y, -y, +z, -z),
// ordered so that the face's triangles (0, 1, 2) and (0, 2, 3) are the strip's two on that face,
// split along the same diagonal and wound as the strip winds them. 1, or 0 when the strip does
// not make two triangles on each face.
int CubeFaceQuads(float quads[24][3]);
extern uint32_t Vao2D;
// The array buffer of the 2D quad, which the GUI fills with 4 vertices of (x, y, u, v) per draw.
extern uint32_t Vbo2D;
// The driver's largest texture buffer, in texels.
extern uint32_t MaxTextureSize;
// Bytes of the location buffer; the colour buffer holds a quarter of that. Instances beyond
// SceneTboBytes / 16 cannot be drawn.
extern uint32_t SceneTboBytes;

// The cube drawn for every voxel: 11 vertices with half edge 1/32 (an edge of one full-resolution
// voxel, 1/16 block) and 14 indices of one triangle strip.
extern const float CubeVertices[33];
extern const uint8_t CubeIndices[14];

// The name of the colour output of both fragment shaders.
inline constexpr const char* FragmentOutputName = "FragColor";

// Builds the 3D program, the cube and the instance buffers. 1 on success.
int InitShaders();
// Builds the instanced cube's program and sets up the cube's vertex array for it (once; the
// current program stays). 1 on success.
int InitInstancedShaders();
// Builds the 2D program, its vertex array and the quad buffer. 1 on success.
int Init2DShaders();
// Creates the two instance buffers and their buffer textures, sized from MaxVoxels and
// MaxTextureSize (lowering MaxVoxels when the driver's buffers are smaller).
void InitializeGraphicsBuffers();
// The location buffer size for a voxel budget: 33000000 bytes up to 2000000 voxels (room for
// 2062500), 19.2 bytes per voxel above; a driver limit below that lowers the budget to
// maxTextureSize / 16 and the size to maxTextureSize.
uint32_t SceneLocationBytes(uint32_t* maxVoxels, uint32_t maxTextureSize);
// Compiles one shader of the given GL stage from a file, with "#define <define>" after its first
// line when define is given; 0 on failure (reported).
uint32_t MakeShader(uint32_t stage, const char* path, const char* define = nullptr);
// Links and validates a program from count shaders; 0 on failure (reported).
uint32_t MakeProgram(int count, const uint32_t* shaders);
// The text of a shader file without its "@" comments (each with the line break that ends it),
// read up to the end of the file or a byte 0xFF; NUL-terminated, free() it. Null when the file
// cannot be opened.
char* LoadTextFromFile(const char* path, size_t* length);
