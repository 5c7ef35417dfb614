// Shader programs, the instanced cube and the instance buffer textures; see shaders.h.
#include "render/shaders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <GL/glew.h>

#include "core/log.h"
#include "core/options.h"
#include "render/glutil.h"

// Builds the GL objects for the voxel and GUI draws and turns shader text files into linked
// programs. InitShaders asks the driver for its limit first, sizes the buffer textures from it,
// then makes the camera-facing program, its index buffer and the cube strip's buffers. The
// instanced program comes later on request and reuses that strip's vertex array and buffers, so
// InitShaders has to run before it. Source text passes from LoadTextFromFile through MakeShader to
// MakeProgram, and a failure travels back as 0.
uint32_t CubeVao, CubeVbo, CubeIbo;
uint32_t SceneTbo, TextureDirect;
uint32_t SceneColors, TextureColors;
uint32_t SceneFaces, TextureFaces;
uint32_t ShaderProgram, Shader2D;
int32_t ShaderProjectionModelLocation, ShaderCamLocLocation, ShaderStarlightLocation;
int32_t ShaderFlashlightLocation, ShaderFlashlightPerPixelLocation, ShaderLookDirectionLocation;
uint32_t FaceVao, FaceIbo;
uint32_t InstancedShaderProgram;
VoxelUniforms FaceUniforms, InstancedUniforms;
VoxelDraw VoxelDrawPath = VoxelDraw::CameraFaces;
uint32_t Vao2D;
uint32_t Vbo2D;
// Set by InitShaders before InitializeGraphicsBuffers runs; a value of 0 would lower the voxel
// budget and the buffer sizes to 0.
uint32_t MaxTextureSize;
uint32_t SceneTboBytes;

namespace {

constexpr float H = 0.03125f;

// The records of the last upload (kept to find how many belong to a number of voxels) and the
// records the buffer holds.
std::vector<uint32_t> UploadedFaceRecords;
std::vector<float> UploadedFaceCentres;
int64_t FaceRecordCapacity = 0;
// The records of the buffer, and the kept records and camera they were chosen for (-1: none yet).
std::vector<uint32_t> DrawnFaceRecords;
int64_t PreparedFaceRecords = -1;
float PreparedCamera[3] = {0, 0, 0};

// A GL info log without the line breaks it ends with, for one log line.
const char* TrimLog(char* log) {
    size_t length = strlen(log);
    while (length > 0 && (log[length - 1] == '\n' || log[length - 1] == ' '))
        log[--length] = '\0';
    return log;
}

// Logs the message and what a player can do about it, for a driver without vertex arrays.
void ReportMissingVao() {
    Error("Glew failed to find VAO support.");
    Error("Please tell the developers which graphics card and driver you have.");
}

// The location of a vertex input of a program, or -1 with a message when the shader lacks it.
GLint AttributeLocation(GLuint program, const char* name) {
    // GL also gives -1 for an input that the shader declares but does not use, since linking drops
    // it.
    GLint location = glGetAttribLocation(program, name);
    if (location < 0) Error(std::string("The shader program has no vertex input ") + name);
    return location;
}

// The sampler units and the per-frame uniforms of a voxel program (which is in use).
VoxelUniforms BindVoxelUniforms(GLuint program) {
    // glUniform1i writes to the program in use, so the caller must call glUseProgram first. A
    // uniform missing from the program has location -1, which GL ignores without an error.
    glUniform1i(glGetUniformLocation(program, "LocTexture"), 0);
    glUniform1i(glGetUniformLocation(program, "ColTexture"), 1);
    VoxelUniforms u;
    u.ProjectionModel = glGetUniformLocation(program, "ProjectionModel");
    u.CamLoc = glGetUniformLocation(program, "CamLoc");
    u.Starlight = glGetUniformLocation(program, "Starlight");
    u.Flashlight = glGetUniformLocation(program, "Flashlight");
    u.FlashlightPerPixel = glGetUniformLocation(program, "FlashlightPerPixel");
    u.LookDirection = glGetUniformLocation(program, "LookDirection");
    return u;
}

} // namespace

int64_t AppendFaceRecords(const uint8_t* covered, uint32_t first, int64_t count, std::vector<uint32_t>* out) {
    const size_t before = out->size();
    out->reserve(before + static_cast<size_t>(count > 0 ? count : 0) * MaxFaceRecordsPerVoxel);
    for (int64_t i = 0; i < count; i++) {
        const uint8_t c = covered ? covered[i] : 0;
        const uint32_t voxel = first + static_cast<uint32_t>(i);
        for (int axis = 0; axis < 3; axis++)
            if (((c >> (2 * axis)) & 3) != 3) out->push_back(FaceRecord(voxel, axis, c));
    }
    return static_cast<int64_t>(out->size() - before);
}

int64_t UploadFaceRecords(const uint8_t* covered, const float* locations, int64_t voxels) {
    // Only voxels the location buffer holds have records; voxel numbers must fit their field,
    // and the records the driver's largest buffer texture.
    const int64_t most = std::min<int64_t>(SceneTboBytes / 16, int64_t{1} << (32 - FaceRecordVoxelShift));
    if (voxels > most) voxels = most;
    if (!locations) voxels = 0;
    UploadedFaceRecords.clear();
    AppendFaceRecords(covered, 0, voxels, &UploadedFaceRecords);
    if (MaxTextureSize > 0 && UploadedFaceRecords.size() > MaxTextureSize)
        UploadedFaceRecords.resize(MaxTextureSize);
    // Each record's voxel centre on its axis, which decides the face the shader picks.
    UploadedFaceCentres.resize(UploadedFaceRecords.size());
    for (size_t i = 0; i < UploadedFaceRecords.size(); i++) {
        const uint32_t r = UploadedFaceRecords[i];
        UploadedFaceCentres[i] = locations[4 * static_cast<size_t>(r >> FaceRecordVoxelShift) + ((r >> 2) & 3)];
    }
    PreparedFaceRecords = -1;
    return static_cast<int64_t>(UploadedFaceRecords.size());
}

int64_t FaceRecordsOfVoxels(int64_t voxels) {
    if (voxels <= 0) return 0;
    const uint64_t end = static_cast<uint64_t>(voxels) << FaceRecordVoxelShift;
    const auto past = std::lower_bound(
        UploadedFaceRecords.begin(), UploadedFaceRecords.end(), end,
        [](uint32_t record, uint64_t limit) { return static_cast<uint64_t>(record) < limit; });
    return past - UploadedFaceRecords.begin();
}

int64_t PrepareFaceRecords(int64_t voxels, const float camera[3]) {
    const int64_t n = FaceRecordsOfVoxels(voxels);
    if (n == PreparedFaceRecords && std::equal(camera, camera + 3, PreparedCamera))
        return static_cast<int64_t>(DrawnFaceRecords.size());
    PreparedFaceRecords = n;
    std::copy(camera, camera + 3, PreparedCamera);
    DrawnFaceRecords.resize(static_cast<size_t>(n));
    // The shader picks the positive face where the centre, less the camera's coordinate, is
    // negative; the same comparison here keeps exactly the records it would not move away.
    size_t kept = 0;
    for (int64_t i = 0; i < n; i++) {
        const uint32_t r = UploadedFaceRecords[static_cast<size_t>(i)];
        const int side = UploadedFaceCentres[static_cast<size_t>(i)] - camera[(r >> 2) & 3] < 0.0f ? 0 : 1;
        DrawnFaceRecords[kept] = r;
        kept += ((r >> side) & 1u) == 0;
    }
    DrawnFaceRecords.resize(kept);
    glActiveTexture(GL_TEXTURE0 + FaceTextureUnit);
    glBindBuffer(GL_TEXTURE_BUFFER, SceneFaces);
    if (static_cast<int64_t>(kept) > FaceRecordCapacity) {
        while (FaceRecordCapacity < static_cast<int64_t>(kept))
            FaceRecordCapacity *= 2;
        glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(FaceRecordCapacity) * 4, nullptr, GL_STREAM_DRAW);
        glBindTexture(GL_TEXTURE_BUFFER, TextureFaces);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, SceneFaces);
    }
    if (kept > 0)
        glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(kept) * 4, DrawnFaceRecords.data());
    glActiveTexture(GL_TEXTURE0);
    return static_cast<int64_t>(kept);
}

int CubeFaceQuads(float quads[24][3]) {
    int found[6] = {0, 0, 0, 0, 0, 0};
    int triangles[6][2][3];
    for (int t = 0; t + 2 < 14; t++) {
        // A strip's odd triangles run their first two corners the other way round.
        int v[3] = {CubeIndices[t], CubeIndices[t + 1], CubeIndices[t + 2]};
        if (t % 2) std::swap(v[0], v[1]);
        int face = -1;
        // A triangle lies on the face whose axis has one coordinate common to its three corners.
        // Triangle 0 has corners 3, 7 and 6, all with x = -H, so axis 0 with a negative value
        // gives face 1, which is -x.
        for (int axis = 0; axis < 3 && face < 0; axis++) {
            const float c = CubeVertices[3 * v[0] + axis];
            if (CubeVertices[3 * v[1] + axis] == c && CubeVertices[3 * v[2] + axis] == c)
                face = 2 * axis + (c < 0 ? 1 : 0);
        }
        if (face < 0 || found[face] == 2) return 0;
        std::copy(v, v + 3, triangles[face][found[face]++]);
    }
    // Corners are compared by position, not by index, because some vertices are repeated. On face
    // -z one triangle names a shared corner 9 and the other names it 5, so an index test would
    // miss the common diagonal.
    auto same = [](int a, int b) {
        return std::equal(CubeVertices + 3 * a, CubeVertices + 3 * a + 3, CubeVertices + 3 * b);
    };
    auto in = [&](int corner, const int* triangle) {
        return same(corner, triangle[0]) || same(corner, triangle[1]) || same(corner, triangle[2]);
    };
    for (int face = 0; face < 6; face++) {
        if (found[face] != 2) return 0;
        const int* first = triangles[face][0];
        const int* second = triangles[face][1];
        // The first triangle turned so that its corner off the shared diagonal is its middle one:
        // then it is (0, 1, 2) of the quad and the second is (0, 2, 3), wound the same way.
        int r = 0;
        // On face -z, first is (6, 7, 9) and second is (4, 5, 7). Corners 7 and 9 also lie in
        // second, so r goes on to 2, where the following corner, 6, does not. The quad starts 9,
        // 6, 7, and corner 4 of second completes it.
        while (r < 3 && in(first[(r + 1) % 3], second))
            r++;
        if (r == 3) return 0;
        int corners[4] = {first[r], first[(r + 1) % 3], first[(r + 2) % 3], -1};
        for (int k = 0; k < 3; k++)
            if (!in(second[k], first)) corners[3] = second[k];
        if (corners[3] < 0) return 0;
        for (int k = 0; k < 4; k++)
            std::copy(CubeVertices + 3 * corners[k], CubeVertices + 3 * corners[k] + 3, quads[4 * face + k]);
    }
    return 1;
}

const float CubeVertices[33] = {
    +H, +H, +H, +H, -H, +H, -H, -H, +H, -H, +H, +H, // 0 .. 3
    +H, +H, -H, +H, -H, -H, -H, -H, -H, -H, +H, -H, // 4 .. 7
    +H, +H, +H, +H, -H, -H, -H, -H, +H,             // 8 .. 10 repeat 0, 5 and 2
};
const uint8_t CubeIndices[14] = {3, 7, 6, 9, 10, 1, 0, 5, 4, 7, 8, 3, 2, 6};

// The budget is lowered through the pointer, in the caller's own variable. With a limit of
// 16777216, a budget of 1500000 voxels asks for 33000000 bytes, so the budget becomes 1048576 and
// the size 16777216.
uint32_t SceneLocationBytes(uint32_t* maxVoxels, uint32_t maxTextureSize) {
    // The product is taken in single precision as the stored sizes were always computed.
    uint64_t bytes =
        *maxVoxels <= 2000000 ? 33000000u : static_cast<uint64_t>(static_cast<float>(*maxVoxels) * 19.2f);
    if (maxTextureSize < bytes) {
        *maxVoxels = maxTextureSize / 16;
        bytes = maxTextureSize;
    }
    return static_cast<uint32_t>(bytes);
}

void InitializeGraphicsBuffers() {
    uint32_t bytes = SceneLocationBytes(&QuorvaneOptions.MaxVoxels, MaxTextureSize);
    InfoI("MaxMaxVoxels:", static_cast<int>(MaxTextureSize / 16));
    SceneTboBytes = bytes;

    glActiveTexture(GL_TEXTURE0);
    GLError("TextureBufferInit0");
    glGenBuffers(1, &SceneTbo);
    GLError("TextureBufferInit1");
    glBindBuffer(GL_TEXTURE_BUFFER, SceneTbo);
    GLError("TextureBufferInit2");
    glBufferData(GL_TEXTURE_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    GLError("TextureBufferInit3");
    glGenTextures(1, &TextureDirect);
    GLError("TextureBufferInit4");
    glBindTexture(GL_TEXTURE_BUFFER, TextureDirect);
    GLError("TextureBufferInit5");
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, SceneTbo);
    GLError("TextureBufferInit6");

    glActiveTexture(GL_TEXTURE1);
    GLError("TextureBufferInit7");
    glGenBuffers(1, &SceneColors);
    glBindBuffer(GL_TEXTURE_BUFFER, SceneColors);
    glBufferData(GL_TEXTURE_BUFFER, bytes / 4, nullptr, GL_STREAM_DRAW);
    glGenTextures(1, &TextureColors);
    glBindTexture(GL_TEXTURE_BUFFER, TextureColors);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, SceneColors);
    GLError("TextureBufferInit8");

    // The face records: the buffer is made with room for one batch and grows with the uploads.
    glActiveTexture(GL_TEXTURE0 + FaceTextureUnit);
    glGenBuffers(1, &SceneFaces);
    glBindBuffer(GL_TEXTURE_BUFFER, SceneFaces);
    FaceRecordCapacity = FaceBatchRecords;
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(FaceRecordCapacity) * 4, nullptr, GL_STREAM_DRAW);
    glGenTextures(1, &TextureFaces);
    glBindTexture(GL_TEXTURE_BUFFER, TextureFaces);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, SceneFaces);
    UploadedFaceRecords.clear();
    UploadedFaceCentres.clear();
    PreparedFaceRecords = -1;
    glActiveTexture(GL_TEXTURE1);
    glBindBuffer(GL_TEXTURE_BUFFER, SceneColors);
    GLError("TextureBufferInitFin");
}

int InitShaders() {
    GLint maxTexels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &maxTexels);
    MaxTextureSize = maxTexels > 0 ? static_cast<uint32_t>(maxTexels) : 0;
    InfoI("Max Texture Buffer size:", maxTexels);
    GLError("InitShaders0");

    InitializeGraphicsBuffers();

    if (!glGenVertexArrays) {
        ReportMissingVao();
        return 0;
    }
    // The camera-facing draw reads no vertex arrays: its vertex array object is empty.
    glGenVertexArrays(1, &FaceVao);
    glGenVertexArrays(1, &CubeVao);
    glBindVertexArray(CubeVao);
    GLError("InitShaders VBO");

    uint32_t shaders[2] = {MakeShader(GL_VERTEX_SHADER, "config/shaders/MainVertShader.txt", "CAMERA_FACES"),
                           MakeShader(GL_FRAGMENT_SHADER, "config/shaders/MainFragShader.txt")};
    ShaderProgram = MakeProgram(2, shaders);
    if (!ShaderProgram) return 0;
    GLError("InitShaders MakeShaders");
    glUseProgram(ShaderProgram);
    GLError("InitShaders Use shaders");

    FaceUniforms = BindVoxelUniforms(ShaderProgram);
    glUniform1i(glGetUniformLocation(ShaderProgram, "FaceTexture"), FaceTextureUnit);
    float quads[24][3];
    if (!CubeFaceQuads(quads)) return Error("The voxel cube's strip does not make six faces");
    glUniform3fv(glGetUniformLocation(ShaderProgram, "FaceQuads"), 24, &quads[0][0]);
    GLError("InitShaders Uniforms");
    ShaderProjectionModelLocation = FaceUniforms.ProjectionModel;
    ShaderCamLocLocation = FaceUniforms.CamLoc;
    ShaderStarlightLocation = FaceUniforms.Starlight;
    ShaderFlashlightLocation = FaceUniforms.Flashlight;
    ShaderFlashlightPerPixelLocation = FaceUniforms.FlashlightPerPixel;
    ShaderLookDirectionLocation = FaceUniforms.LookDirection;

    // The faces of a batch of records: record r's face is the vertices 4 r to 4 r + 3, its two
    // triangles (0, 1, 2) and (0, 2, 3).
    {
        std::vector<uint16_t> indices(static_cast<size_t>(FaceBatchRecords) * FaceIndicesPerRecord);
        static constexpr uint8_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (uint32_t r = 0; r < FaceBatchRecords; r++)
            for (int i = 0; i < FaceIndicesPerRecord; i++)
                indices[r * FaceIndicesPerRecord + i] = static_cast<uint16_t>(FaceVerticesPerRecord * r + quad[i]);
        glBindVertexArray(FaceVao);
        glGenBuffers(1, &FaceIbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, FaceIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                     indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(CubeVao);
        GLError("InitShaders face indices");
    }

    // The cube strip's buffers, for the instanced draw.
    glGenBuffers(1, &CubeIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, CubeIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof CubeIndices, CubeIndices, GL_STATIC_DRAW);
    GLError("InitShaders IBO");
    glGenBuffers(1, &CubeVbo);
    glBindBuffer(GL_ARRAY_BUFFER, CubeVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof CubeVertices, CubeVertices, GL_STATIC_DRAW);
    GLError("InitShaders Bind VBO");

    // These bindings stay for the whole run: frames never rebind the buffer textures.
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_TEXTURE_BUFFER, SceneTbo);
    glBindTexture(GL_TEXTURE_BUFFER, TextureDirect);
    GLError("InitShaders Bind1");
    glActiveTexture(GL_TEXTURE1);
    glBindBuffer(GL_TEXTURE_BUFFER, SceneColors);
    glBindTexture(GL_TEXTURE_BUFFER, TextureColors);
    GLError("InitShaders Bind2");

    return Alert("Successfully initialized shaders");
}

int InitInstancedShaders() {
    // InstancedShaderProgram is set near the end, so a call after a success does nothing and a
    // call after a failure tries again.
    if (InstancedShaderProgram) return 1;
    uint32_t shaders[2] = {MakeShader(GL_VERTEX_SHADER, "config/shaders/MainVertShader.txt"),
                           MakeShader(GL_FRAGMENT_SHADER, "config/shaders/MainFragShader.txt")};
    const GLuint program = MakeProgram(2, shaders);
    if (!program) return 0;
    // Remembers the program in use, because setting the sampler uniforms needs the new one to be
    // current; it is put back once the vertex array is ready.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glUseProgram(program);
    GLint vertices = AttributeLocation(program, "CubeVertices");
    if (vertices < 0) {
        glDeleteProgram(program);
        return 0;
    }
    InstancedUniforms = BindVoxelUniforms(program);
    glBindVertexArray(CubeVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, CubeIbo);
    glBindBuffer(GL_ARRAY_BUFFER, CubeVbo);
    // The attribute keeps the buffer bound to GL_ARRAY_BUFFER at this call, so CubeVbo must be
    // bound before it, and CubeVao must be current to record it.
    glVertexAttribPointer(static_cast<GLuint>(vertices), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(vertices));
    glUseProgram(static_cast<GLuint>(current));
    InstancedShaderProgram = program;
    return GLError("InitInstancedShaders");
}

int Init2DShaders() {
    glGenBuffers(1, &Vbo2D);
    glBindBuffer(GL_ARRAY_BUFFER, Vbo2D);
    glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_STREAM_DRAW);

    uint32_t shaders[2] = {MakeShader(GL_VERTEX_SHADER, "config/shaders/2DVertShader.txt"),
                           MakeShader(GL_FRAGMENT_SHADER, "config/shaders/2DFragShader.txt")};
    Shader2D = MakeProgram(2, shaders);
    if (!Shader2D) return 0;

    if (!glGenVertexArrays) {
        ReportMissingVao();
        return 0;
    }
    glGenVertexArrays(1, &Vao2D);
    glBindVertexArray(Vao2D);
    glActiveTexture(GL_TEXTURE0);

    GLint vertices = AttributeLocation(Shader2D, "SquareVertices");
    if (vertices < 0) return 0;
    // Reads Vbo2D, which is still bound from the start of the function; binding another array
    // buffer in between would make the quad read from that one.
    glVertexAttribPointer(static_cast<GLuint>(vertices), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(vertices));
    glUseProgram(Shader2D);
    glUniform1i(glGetUniformLocation(Shader2D, "Texture2D"), 0);
    return 1;
}

uint32_t MakeShader(uint32_t stage, const char* path, const char* define) {
    size_t length = 0;
    char* text = LoadTextFromFile(path, &length);
    if (!text) return Error("Couldn't compile shader!");
    GLuint shader = glCreateShader(stage);
    // A define goes right after the first line (the #version line, which must come first).
    const char* firstLineEnd = define ? static_cast<const char*>(memchr(text, '\n', length)) : nullptr;
    const std::string defineLine = define ? std::string("#define ") + define + "\n" : std::string();
    const GLchar* sources[3] = {text, defineLine.c_str(), firstLineEnd ? firstLineEnd + 1 : text};
    GLint lengths[3] = {static_cast<GLint>(length), 0, 0};
    GLsizei count = 1;
    // GL joins the pieces in order. For a text of 500 bytes whose first line takes 13 with its
    // break, the lengths are 13, 21 for the CAMERA_FACES define and 487. A text without a line
    // break is compiled whole, without the define.
    if (firstLineEnd) {
        lengths[0] = static_cast<GLint>(firstLineEnd + 1 - text);
        lengths[1] = static_cast<GLint>(defineLine.size());
        lengths[2] = static_cast<GLint>(length) - lengths[0];
        count = 3;
    }
    glShaderSource(shader, count, sources, lengths);
    glCompileShader(shader);
    // glShaderSource copies the text, so it can be freed here; firstLineEnd and sources point into
    // it and must not be used after this.
    free(text);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[4096] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        Error("Couldn't compile shader!");
        return Error(TrimLog(log));
    }
    return shader;
}

uint32_t MakeProgram(int count, const uint32_t* shaders) {
    GLuint program = glCreateProgram();
    for (int i = 0; i < count; i++) {
        if (shaders[i] == 0) {
            glDeleteProgram(program);
            return 0;
        }
        glAttachShader(program, shaders[i]);
    }
    // The output must be bound before linking: a core profile has no implied colour output.
    glBindFragDataLocation(program, 0, FragmentOutputName);
    glLinkProgram(program);
    char log[4096] = "";
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (!status) {
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        Error("Couldn't link program!");
        return Error(TrimLog(log));
    }
    // Validation tests the program against the GL state of this moment, so the bindings at the
    // time of the call can affect the result.
    glValidateProgram(program);
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    if (!status) {
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        Error("Program failed validation!");
        return Error(TrimLog(log));
    }
    return program;
}

char* LoadTextFromFile(const char* path, size_t* length) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        Error("Cannot open shader file");
        return nullptr;
    }
    // One byte is kept free for the closing NUL: with capacity 1024 the array grows once 1023
    // characters are in it.
    size_t capacity = 1024, used = 0;
    char* text = static_cast<char*>(malloc(capacity));
    bool copying = true;
    int c;
    // c is an int so that EOF stays distinct from the byte 0xFF. A null text, after a failed
    // allocation, also ends the loop.
    while (text && (c = getc(file)) != EOF && c != 0xFF) {
        if (c == '@') {
            copying = false;
            continue;
        }
        // The break that ends a comment is dropped with it, so "a @note" followed by "b" becomes
        // "a b" on one line. A preprocessor line must therefore not end in an "@" comment, or the
        // next line would join it.
        if (c == '\n' && !copying) {
            copying = true;
            continue;
        }
        if (!copying) continue;
        text[used++] = static_cast<char>(c);
        if (used >= capacity - 1) {
            char* grown = static_cast<char*>(realloc(text, capacity * 2));
            // A failed realloc leaves the old block allocated, so it is freed here; the null text
            // then leads to the memory message after the loop.
            if (!grown) free(text);
            text = grown;
            capacity *= 2;
        }
    }
    fclose(file);
    if (!text) {
        Error("Not enough memory for a shader file");
        return nullptr;
    }
    text[used] = '\0';
    if (length) *length = used;
    return text;
}
