// Orientation maths; see orientation.h.
#include "edit/orientation.h"

#include <array>
#include <mutex>
#include <vector>

#include "data/components.h"
#include "ship/tables.h"
#include "ship/voxels.h"

namespace {

// A signed permutation matrix acting on voxel positions about the voxel grid's centre.
using Matrix = std::array<std::array<int, 3>, 3>;

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

Matrix Transpose(const Matrix& a) {
    Matrix m{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] = a[j][i];
    return m;
}

int Determinant(const Matrix& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The quarter turn about an axis, as it maps offsets.
Matrix Turn(int axis) {
    switch (axis) {
    case 0:
        return Matrix{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    case 1:
        return Matrix{{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
    default:
        return Matrix{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    }
}

Matrix Mirror(int axis) {
    Matrix m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    m[axis][axis] = -1;
    return m;
}

// The tables, built once from ReturnVLoc: each pair's map (from a block's voxel position to its
// model's), the pair a quarter turn makes of each pair, and the 24 improper signed permutations.
struct Tables {
    Matrix Map[24];
    uint8_t Turned[24][3];
    std::vector<Matrix> Improper;
};

int IndexOfMap(const Tables& t, const Matrix& m) {
    for (int o = 0; o < 24; o++)
        if (t.Map[o] == m) return o;
    return -1;
}

const Tables& OrientationTables() {
    static const Tables tables = [] {
        Tables t{};
        for (int o = 0; o < 24; o++) {
            const int rotation = o / 4 + 1, spin = o % 4;
            const int origin = ReturnVLoc(0, 0, 0, rotation, spin);
            const int o3[3] = {origin % 16, origin / 16 % 16, origin / 256};
            for (int j = 0; j < 3; j++) {
                const int8_t e[3] = {static_cast<int8_t>(j == 0), static_cast<int8_t>(j == 1),
                                     static_cast<int8_t>(j == 2)};
                const int v = ReturnVLoc(e[0], e[1], e[2], rotation, spin);
                const int v3[3] = {v % 16, v / 16 % 16, v / 256};
                for (int k = 0; k < 3; k++)
                    t.Map[o][k][j] = v3[k] - o3[k];
            }
        }
        // Turning a block by R: its new map takes R v where the old took v, so it is Map R^-1.
        for (int o = 0; o < 24; o++)
            for (int axis = 0; axis < 3; axis++)
                t.Turned[o][axis] =
                    static_cast<uint8_t>(IndexOfMap(t, Multiply(t.Map[o], Transpose(Turn(axis)))));
        constexpr int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (const auto& p : perms)
            for (int signs = 0; signs < 8; signs++) {
                Matrix m{};
                for (int row = 0; row < 3; row++)
                    m[row][p[row]] = (signs >> row) & 1 ? -1 : 1;
                if (Determinant(m) == -1) t.Improper.push_back(m);
            }
        return t;
    }();
    return tables;
}

bool SameVoxel(const GraphicVoxel& a, const GraphicVoxel& b) {
    if (a.alpha == 0 || b.alpha == 0) return a.alpha == b.alpha;
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// How many voxels of a model stay the same under each improper signed permutation P (about the
// grid's centre), computed once per component and model.
struct MirrorScores {
    const GraphicVoxel* graphic = nullptr;
    std::vector<int> score;
};
std::mutex ScoresMutex;
std::vector<MirrorScores> Scores;

std::vector<int> ScoreModel(const GraphicVoxel* g, const Tables& t) {
    std::vector<int> score(t.Improper.size(), 0);
    for (size_t i = 0; i < t.Improper.size(); i++) {
        const Matrix& m = t.Improper[i];
        for (int u = 0; u < GraphicVoxelCount; u++) {
            const int c[3] = {u % 16, u / 16 % 16, u / 256};
            int p[3] = {0, 0, 0}; // every row of a signed permutation sets one
            for (int row = 0; row < 3; row++)
                for (int col = 0; col < 3; col++)
                    if (m[row][col] != 0) p[row] = m[row][col] > 0 ? c[col] : 15 - c[col];
            score[i] += SameVoxel(g[p[0] + 16 * p[1] + 256 * p[2]], g[u]);
        }
    }
    return score;
}

std::vector<int> ComponentScores(uint16_t component, const Tables& t) {
    if (!ComponentDescribed(component)) return std::vector<int>(t.Improper.size(), 0);
    const GraphicVoxel* graphic = ComponentsArray[component].graphic;
    std::lock_guard<std::mutex> lock(ScoresMutex);
    if (Scores.size() <= component) Scores.resize(component + 1u);
    MirrorScores& s = Scores[component];
    if (s.graphic != graphic) {
        s.score = ScoreModel(graphic, t);
        s.graphic = graphic;
    }
    return s.score;
}

} // namespace

void TurnOffset(int axis, int offset[3]) {
    const Matrix r = Turn(axis);
    int out[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i] += r[i][j] * offset[j];
    for (int i = 0; i < 3; i++)
        offset[i] = out[i];
}

void TurnOrientation(int axis, uint8_t* rotation, uint8_t* spin) {
    if (*rotation < 1 || *rotation > 6 || *spin > 3 || axis < 0 || axis > 2) return;
    const int turned = OrientationTables().Turned[(*rotation - 1) * 4 + *spin][axis];
    *rotation = static_cast<uint8_t>(turned / 4 + 1);
    *spin = static_cast<uint8_t>(turned % 4);
}

void MirrorOrientation(int axis, uint16_t component, uint8_t* rotation, uint8_t* spin) {
    if (*rotation < 1 || *rotation > 6 || *spin > 3 || axis < 0 || axis > 2) return;
    const Tables& t = OrientationTables();
    const Matrix& a = t.Map[(*rotation - 1) * 4 + *spin];
    const Matrix f = Mirror(axis);
    // The mirrored block shows at v what the block showed at F v: the map A F. A pair's map P A F
    // (P improper) shows the model under P, so the best P is the model's most faithful mirror;
    // the P that keeps the orientation is preferred among equals.
    const std::vector<int> score = ComponentScores(component, t);
    const Matrix keep = Multiply(Multiply(a, f), Transpose(a));
    size_t best = 0;
    for (size_t i = 0; i < t.Improper.size(); i++) {
        if (score[i] > score[best] || (score[i] == score[best] && t.Improper[i] == keep)) best = i;
    }
    const int o = IndexOfMap(t, Multiply(Multiply(t.Improper[best], a), f));
    if (o < 0) return;
    *rotation = static_cast<uint8_t>(o / 4 + 1);
    *spin = static_cast<uint8_t>(o % 4);
}
