// Ships to and from MagicaVoxel and glTF files; see shipfiles.h.
#include "export/shipfiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <tiny_gltf.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "core/log.h"
#include "export/vox.h"
#include "picture/shippicture.h"
#include "render/cache.h"
#include "ship/cells.h"
#include "ship/put.h"
#include "ship/tables.h"

namespace {

using Rgba = std::array<uint8_t, 4>;

// Red lands in the low byte and alpha in the top one, so a packed colour with any alpha is never
// 0. MeshTile relies on that to let 0 stand for an empty unit.
uint32_t Pack(const Rgba& c) {
    return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
           static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[3]) << 24;
}
Rgba Unpack(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Block detail takes every kind but an empty one, because it reads nothing beyond the material.
// Voxel detail goes on to read the component's model, so it takes intact, described blocks only.
// The same ship can therefore have different block counts and bounds at the two details.
bool Exported(const Block& b, bool blockDetail) {
    if (blockDetail) return b.Kind != KindEmpty && MaterialDescribed(b.Material);
    return b.Kind == KindIntact && BlockDescribed(b);
}

// The colour the game gives voxel (vx, vy, vz) of the block at (x, y, z) in full light; alpha 0
// for an empty voxel.
Rgba VoxelAlbedo(const Ship* ship, const Block& b, int x, int y, int z, int vx, int vy, int vz) {
    // One white light at the middle of the block, built at the first call and shared by all later
    // ones; it is const, so the calls cannot disturb each other.
    static const CacheLights full = [] {
        CacheLights l;
        l.Count = 0;
        AddCacheLight(&l, 0.5f, 0.5f, 0.5f, 255, 255, 255);
        return l;
    }();
    // The tables hold the model unturned. VoxelOfCell leads from a position in the turned block to
    // the model voxel seen there, with x counting 1, y 16 and z 256 in the index.
    const BlockOrientation* turn = OrientationOf(b.Rotation, b.Spin);
    const int index = turn->VoxelOfCell[vx + 16 * vy + 256 * vz];
    const GraphicVoxel& v = ComponentsArray[b.Component].graphic[index];
    // An alpha of 1 counts as empty as well as 0.
    if (v.alpha <= 1) return {0, 0, 0, 0};
    const Material& m = MaterialsArray[b.Material];
    const bool translucent = TranslucentVoxel(v.alpha, m);
    const VoxelColorContext context = BlockColorContext(
        *ship, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), &m, &full);
    uint8_t out[4];
    ExposedVoxelColor(v, static_cast<uint16_t>(index), vx, vy, vz, context, translucent, out);
    // Later steps read alpha 0 as empty and 255 as opaque, so a translucent voxel is held within 1
    // to 254 and anything else is set to exactly 255.
    return {out[0], out[1], out[2], translucent ? std::clamp<uint8_t>(out[3], 1, 254) : uint8_t{255}};
}

Rgba MaterialColour(const Block& b) {
    const Material& m = MaterialsArray[b.Material];
    return {m.red, m.green, m.blue, m.opacity};
}

// The colour of the unit (block, or voxel at 16 per block) at unit coordinates (ux, uy, uz).
Rgba UnitColour(const Ship* ship, bool blockDetail, int ux, int uy, int uz) {
    // Negative units must go before the division: it truncates towards zero, so -1 / 16 is 0 and
    // the unit just outside the ship would read as one of cell 0.
    if (ux < 0 || uy < 0 || uz < 0) return {0, 0, 0, 0};
    const int x = blockDetail ? ux : ux / 16, y = blockDetail ? uy : uy / 16, z = blockDetail ? uz : uz / 16;
    if (!CellInShip(x, y, z)) return {0, 0, 0, 0};
    const Block* b = FindBlock(x, y, z, ship);
    if (!b || !Exported(*b, blockDetail)) return {0, 0, 0, 0};
    if (blockDetail) return MaterialColour(*b);
    // What remains after whole cells is the voxel within the block: ux = 35 gives x = 2 and vx =
    // 3.
    return VoxelAlbedo(ship, *b, x, y, z, ux - 16 * x, uy - 16 * y, uz - 16 * z);
}

// The box in cells of the exported blocks, Low inclusive and High exclusive: a lone block at 7
// gives 7 and 8, an extent of 1. With no blocks Low stays above High, so callers test Blocks
// before they use the box.
struct Bounds {
    int Low[3] = {ShipCellLimit, ShipCellLimit, ShipCellLimit}, High[3] = {0, 0, 0};
    uint32_t Blocks = 0, Visible = 0;
};

Bounds ExportBounds(const Ship* ship, bool blockDetail) {
    Bounds b;
    ForEachOccupiedCell(ship, [&](const Chunk& chunk, int i, int x, int y, int z) {
        if (!Exported(chunk.Blocks[i], blockDetail)) return;
        b.Blocks++;
        const GraphicBlock* g = GraphicAt(chunk, i);
        // A block with no graphic entry counts as visible; only one marked not visible is left
        // out. ExportShipGltf skips blocks by the same test, so Visible is the number it would
        // mesh at voxel detail.
        if (!g || (g->VisFlags & VisMask) != VisNotVisible) b.Visible++;
        const int cell[3] = {x, y, z};
        for (int a = 0; a < 3; a++) {
            b.Low[a] = std::min(b.Low[a], cell[a]);
            b.High[a] = std::max(b.High[a], cell[a] + 1);
        }
    });
    return b;
}

// ---------------------------------------------------------------------------------------------
// Palette

struct Box {
    // A group of distinct colours that will share one palette entry. Each colour is in exactly one
    // box, and no box is ever empty.
    std::vector<std::pair<uint32_t, uint64_t>> colours; // packed colour, count
};

// The channel of widest range of a box and that range.
int WidestChannel(const Box& box, int* range) {
    // Starting below zero lets the first channel win even when its range is 0, as in a box of one
    // colour. On a tie the earlier channel stays.
    int best = 0, width = -1;
    for (int k = 0; k < 4; k++) {
        int lo = 255, hi = 0;
        for (const auto& [c, n] : box.colours) {
            const int v = Unpack(c)[k];
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        if (hi - lo > width) width = hi - lo, best = k;
    }
    *range = width;
    return best;
}

// Up to 255 palette colours for the counted colours, and every colour's palette index (1..255).
void BuildPalette(const std::unordered_map<uint32_t, uint64_t>& counts, VoxFile* file,
                  std::unordered_map<uint32_t, uint8_t>* index) {
    // Up to 255 distinct colours are kept exactly. Beyond that the colours are split into 255
    // boxes by median cut, and each box gives its mean. The limit is 255 because index 0 means an
    // empty voxel in a .vox file, so entry i of the palette is index i + 1.
    std::vector<Rgba> palette;
    if (counts.size() <= 255) {
        std::vector<uint32_t> sorted;
        for (const auto& [c, n] : counts)
            sorted.push_back(c);
        // A hash map's iteration order is unspecified; sorting makes the palette depend on the
        // colours alone. The first box below is sorted for the same reason.
        std::sort(sorted.begin(), sorted.end());
        for (uint32_t c : sorted)
            palette.push_back(Unpack(c));
    } else {
        std::vector<Box> boxes(1);
        for (const auto& entry : counts)
            boxes[0].colours.push_back(entry);
        std::sort(boxes[0].colours.begin(), boxes[0].colours.end());
        // Each round splits the box with the widest range in one channel, whatever its voxel
        // count. Distinct colours differ in some channel, so a box of two or more has a range of
        // at least 1 and can be chosen.
        while (boxes.size() < 255) {
            int chosen = -1, widest = 0, channel = 0;
            for (size_t i = 0; i < boxes.size(); i++) {
                int range;
                const int k = WidestChannel(boxes[i], &range);
                if (boxes[i].colours.size() > 1 && range > widest)
                    widest = range, chosen = static_cast<int>(i), channel = k;
            }
            if (chosen < 0) break;
            // This refers into boxes, so it must not be used after the push_back below, which may
            // move the vector's elements. That is why the list is cut short first.
            auto& list = boxes[chosen].colours;
            std::sort(list.begin(), list.end(), [channel](const auto& a, const auto& b) {
                const int va = Unpack(a.first)[channel], vb = Unpack(b.first)[channel];
                return va != vb ? va < vb : a.first < b.first;
            });
            uint64_t total = 0, half = 0;
            for (const auto& e : list)
                total += e.second;
            // The cut falls where the voxel counts, not the colours, reach half. Counts 1, 1, 1, 1
            // cut at 2. Counts 5, 1, 1, 1 stop at once, since 5 is over 8 / 2, and the cut is
            // raised to 1. Stopping before the last colour and starting from at least 1 leaves
            // both halves with a colour.
            size_t cut = 0;
            while (cut + 1 < list.size() && half + list[cut].second <= total / 2)
                half += list[cut++].second;
            cut = std::max<size_t>(cut, 1);
            Box upper;
            upper.colours.assign(list.begin() + static_cast<std::ptrdiff_t>(cut), list.end());
            list.resize(cut);
            boxes.push_back(std::move(upper));
        }
        for (const Box& box : boxes) {
            // The mean is weighted by voxel count, so a common colour pulls the entry towards
            // itself. The count n is above zero because no box is empty.
            double sum[4] = {0, 0, 0, 0}, n = 0;
            for (const auto& [c, count] : box.colours) {
                const Rgba v = Unpack(c);
                for (int k = 0; k < 4; k++)
                    sum[k] += static_cast<double>(v[k]) * count;
                n += count;
            }
            Rgba mean;
            for (int k = 0; k < 4; k++)
                mean[k] = static_cast<uint8_t>(std::lround(sum[k] / n));
            palette.push_back(mean);
        }
    }
    file->Palette = {};
    for (size_t i = 0; i < palette.size(); i++)
        file->Palette[i] = palette[i];
    // Every colour takes the nearest entry by squared distance over all four channels. An exact
    // palette gives distance 0 to the colour's own entry; after a median cut the nearest may be
    // the mean of another box. Ties go to the lower entry.
    for (const auto& [c, n] : counts) {
        const Rgba v = Unpack(c);
        int best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < palette.size(); i++) {
            long d = 0;
            for (int k = 0; k < 4; k++)
                d += static_cast<long>(v[k] - palette[i][k]) * (v[k] - palette[i][k]);
            if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = static_cast<int>(i);
        }
        (*index)[c] = static_cast<uint8_t>(best + 1);
    }
}

// ---------------------------------------------------------------------------------------------
// glTF

struct Mesh {
    // Each vertex has three floats of position, three of normal and four of colour, kept in step
    // so that one index serves all three lists. Vertices are not shared between rectangles.
    std::vector<float> positions, normals, colours;
    std::vector<uint32_t> indices;
};

// Decodes an sRGB channel to linear light, which is what glTF expects in vertex colours. Alpha is
// not encoded that way, so MeshTile only divides it by 255.
float Linear(uint8_t c) {
    const float s = c / 255.0f;
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

// Whether the face of a unit of colour own towards a unit of colour next is hidden.
bool FaceHidden(const Rgba& own, const Rgba& next) {
    // An opaque unit keeps its face behind a see-through neighbour, while a see-through one loses
    // its face against any neighbour that is not empty. Glass against glass of another colour thus
    // shows no inner wall.
    if (next[3] == 0) return false;
    if (next[3] == 255) return true;
    return own[3] != 255;
}

// The faces of one tile of n^3 units with its lowest unit at origin, merged greedily, into the
// opaque and see-through meshes; unit is the edge of a unit in metres, centre the origin's shift.
void MeshTile(const Ship* ship, bool blockDetail, const int origin[3], int n, double unit,
              const double centre[3], Mesh meshes[2]) {
    // The grid has a border one unit wide, filled from the whole ship, so that faces against a
    // neighbouring tile are hidden too. Indices run from -1 to n, and the accessor below shifts
    // them by one.
    const int m = n + 2;
    std::vector<uint32_t> grid(static_cast<size_t>(m) * m * m, 0);
    auto at = [&](int x, int y, int z) -> uint32_t& {
        return grid[(static_cast<size_t>(z + 1) * m + (y + 1)) * m + (x + 1)];
    };
    bool any = false;
    for (int z = -1; z <= n; z++)
        for (int y = -1; y <= n; y++)
            for (int x = -1; x <= n; x++) {
                const bool border = x < 0 || y < 0 || z < 0 || x == n || y == n || z == n;
                // Counts the axes on which the unit is in the border. A face looks along one axis
                // only, so border edges and corners are never consulted; they stay 0 and save the
                // lookup.
                const int outside = (x < 0 || x == n) + (y < 0 || y == n) + (z < 0 || z == n);
                if (outside > 1) continue;
                const Rgba c = UnitColour(ship, blockDetail, origin[0] + x, origin[1] + y, origin[2] + z);
                at(x, y, z) = c[3] ? Pack(c) : 0;
                // Only units of the tile itself count here; a tile whose border alone is filled
                // has no faces of its own.
                any = any || (!border && c[3]);
            }
    if (!any) return;
    std::vector<uint32_t> mask(static_cast<size_t>(n) * n);
    for (int axis = 0; axis < 3; axis++) {
        // Taking the other two axes in cyclic order makes u, v and the axis right-handed in all
        // three cases; the winding of the triangles further down depends on it.
        const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
        for (int sign = -1; sign <= 1; sign += 2) {
            for (int k = 0; k < n; k++) {
                for (int v = 0; v < n; v++)
                    for (int u = 0; u < n; u++) {
                        int p[3];
                        p[axis] = k, p[ua] = u, p[va] = v;
                        const uint32_t own = at(p[0], p[1], p[2]);
                        // At k = 0 or k = n - 1 this steps into the border, to -1 or n.
                        p[axis] += sign;
                        const uint32_t next = at(p[0], p[1], p[2]);
                        mask[static_cast<size_t>(v) * n + u] =
                            own && !FaceHidden(Unpack(own), Unpack(next)) ? own : 0;
                    }
                for (int v = 0; v < n; v++)
                    for (int u = 0; u < n;) {
                        const uint32_t c = mask[static_cast<size_t>(v) * n + u];
                        if (!c) {
                            u++;
                            continue;
                        }
                        // Grows the rectangle along u first, then by whole rows along v. Units
                        // merge only when their packed colours are equal, alpha included, so one
                        // colour serves the whole rectangle.
                        int w = 1;
                        while (u + w < n && mask[static_cast<size_t>(v) * n + u + w] == c)
                            w++;
                        int h = 1;
                        for (bool grow = true; grow && v + h < n;) {
                            for (int i = 0; i < w; i++)
                                if (mask[static_cast<size_t>(v + h) * n + u + i] != c) grow = false;
                            if (grow) h++;
                        }
                        // Clearing the rectangle keeps its lower rows from being emitted again
                        // when the scan reaches them.
                        for (int j = 0; j < h; j++)
                            for (int i = 0; i < w; i++)
                                mask[static_cast<size_t>(v + j) * n + u + i] = 0;
                        const Rgba colour = Unpack(c);
                        Mesh& mesh = meshes[colour[3] == 255 ? 0 : 1];
                        const uint32_t first = static_cast<uint32_t>(mesh.positions.size() / 3);
                        const int corners[4][2] = {{u, v}, {u + w, v}, {u + w, v + h}, {u, v + h}};
                        for (int q = 0; q < 4; q++) {
                            double p[3];
                            // Unit k spans k to k + 1, so its positive face lies at k + 1 and its
                            // negative one at k.
                            p[axis] = k + (sign > 0 ? 1 : 0);
                            p[ua] = corners[q][0];
                            p[va] = corners[q][1];
                            for (int a = 0; a < 3; a++) {
                                // The centre is taken off in double before the narrowing to float,
                                // so the stored coordinates are small and keep their precision
                                // even for a ship far from the origin.
                                mesh.positions.push_back(
                                    static_cast<float>((origin[a] + p[a]) * unit - centre[a]));
                                mesh.normals.push_back(a == axis ? static_cast<float>(sign) : 0.0f);
                            }
                            mesh.colours.insert(mesh.colours.end(), {Linear(colour[0]), Linear(colour[1]),
                                                                     Linear(colour[2]), colour[3] / 255.0f});
                        }
                        // The corners run counterclockwise seen from the positive side, which glTF
                        // takes as the front. Faces towards the negative side swap two corners of
                        // each triangle to face outwards.
                        const uint32_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
                        for (uint32_t o : order[sign > 0 ? 0 : 1])
                            mesh.indices.push_back(first + o);
                        u += w;
                    }
            }
        }
    }
}

// Appends data to the buffer as a new buffer view and accessor; the accessor's index.
int AddAccessor(tinygltf::Model& model, const void* data, size_t bytes, int componentType, int type,
                size_t count, int target, const std::vector<double>& low = {},
                const std::vector<double>& high = {}) {
    tinygltf::Buffer& buffer = model.buffers[0];
    // glTF wants an accessor's offset to be a multiple of its component size, and all components
    // here have 4 bytes. The padding must come before byteOffset is read.
    while (buffer.data.size() % 4)
        buffer.data.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = buffer.data.size();
    view.byteLength = bytes;
    view.target = target;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    buffer.data.insert(buffer.data.end(), p, p + bytes);
    model.bufferViews.push_back(view);
    tinygltf::Accessor accessor;
    accessor.bufferView = static_cast<int>(model.bufferViews.size()) - 1;
    accessor.componentType = componentType;
    accessor.type = type;
    accessor.count = count;
    accessor.minValues = low;
    accessor.maxValues = high;
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size()) - 1;
}

int WriteGltf(const Mesh meshes[2], const char* path, bool binary) {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "QuorvaneShip shiptool";
    // AddAccessor appends to buffers[0], so the one buffer has to exist before its first call.
    model.buffers.resize(1);
    // Both materials are written in the order of the meshes, even if one mesh is empty, so that a
    // mesh's number is also its material's index.
    for (int i = 0; i < 2; i++) {
        tinygltf::Material material;
        material.name = i == 0 ? "opaque" : "see-through";
        material.pbrMetallicRoughness.metallicFactor = 0;
        material.pbrMetallicRoughness.roughnessFactor = 1;
        material.alphaMode = i == 0 ? "OPAQUE" : "BLEND";
        model.materials.push_back(material);
    }
    tinygltf::Mesh mesh;
    mesh.name = "ship";
    for (int i = 0; i < 2; i++) {
        const Mesh& m = meshes[i];
        // An accessor must hold at least one element, so an empty mesh gets no primitive.
        if (m.indices.empty()) continue;
        const size_t vertices = m.positions.size() / 3;
        // glTF requires the least and greatest value of the POSITION accessor; the other
        // attributes go without.
        std::vector<double> low(3, 1e300), high(3, -1e300);
        for (size_t v = 0; v < vertices; v++)
            for (int a = 0; a < 3; a++) {
                low[a] = std::min(low[a], static_cast<double>(m.positions[3 * v + a]));
                high[a] = std::max(high[a], static_cast<double>(m.positions[3 * v + a]));
            }
        tinygltf::Primitive primitive;
        primitive.attributes["POSITION"] =
            AddAccessor(model, m.positions.data(), m.positions.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                        TINYGLTF_TYPE_VEC3, vertices, TINYGLTF_TARGET_ARRAY_BUFFER, low, high);
        primitive.attributes["NORMAL"] =
            AddAccessor(model, m.normals.data(), m.normals.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                        TINYGLTF_TYPE_VEC3, vertices, TINYGLTF_TARGET_ARRAY_BUFFER);
        primitive.attributes["COLOR_0"] =
            AddAccessor(model, m.colours.data(), m.colours.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                        TINYGLTF_TYPE_VEC4, vertices, TINYGLTF_TARGET_ARRAY_BUFFER);
        primitive.indices =
            AddAccessor(model, m.indices.data(), m.indices.size() * 4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                        TINYGLTF_TYPE_SCALAR, m.indices.size(), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        primitive.material = i;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        mesh.primitives.push_back(primitive);
    }
    // This is reached when blocks exist but none gave a face. Nothing has been written to disk by
    // then.
    if (mesh.primitives.empty()) return Error("The ship has no visible faces to export");
    model.meshes.push_back(mesh);
    tinygltf::Node node;
    node.mesh = 0;
    node.name = "ship";
    model.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes.push_back(0);
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    // The scene goes to a temporary name in the same directory and is then renamed over the
    // target, so a failed write leaves an earlier file as it was. The process id keeps two running
    // exports apart.
    const std::string temporary = std::string(path) + ".tmp-" + std::to_string(getpid());
    tinygltf::TinyGLTF writer;
    // The two true arguments embed images and buffers, so the result is a single file; the last
    // two choose indented text or the binary form.
    if (!writer.WriteGltfSceneToFile(&model, temporary, true, true, !binary, binary) ||
        std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return Error(std::string("Cannot write ") + path);
    }
    return 1;
}

// The material nearest to a palette colour: see-through colours among see-through materials.
uint16_t NearestMaterial(const Rgba& c) {
    // The first pass looks only at materials that agree on being see-through or not. The second,
    // over all materials, runs only if the first found none. Material 0 is never a candidate, so a
    // result of 0 means that there was nothing to choose from.
    const bool wantTranslucent = c[3] != 255;
    uint16_t best = 0;
    long bestDistance = -1;
    for (int pass = 0; pass < 2 && best == 0; pass++)
        for (int i = 1; i < QuorvaneOptions.MaterialCount; i++) {
            const Material& m = MaterialsArray[i];
            if (pass == 0 && (m.opacity != 255) != wantTranslucent) continue;
            const long d = (static_cast<long>(m.red) - c[0]) * (m.red - c[0]) +
                           (static_cast<long>(m.green) - c[1]) * (m.green - c[1]) +
                           (static_cast<long>(m.blue) - c[2]) * (m.blue - c[2]) +
                           (static_cast<long>(m.opacity) - c[3]) * (m.opacity - c[3]);
            if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = static_cast<uint16_t>(i);
        }
    return best;
}

} // namespace

// Auto means block detail here, unlike in ExportShipGltf. The voxels are gathered first and
// divided into models afterwards, since the palette can only be built once every colour has been
// counted.
int ExportShipVox(const Ship* ship, const char* path, ExportDetail detail, ExportReport* report) {
    const bool blockDetail = detail != ExportDetail::Voxel;
    const Bounds bounds = ExportBounds(ship, blockDetail);
    if (bounds.Blocks == 0) return Error("The ship has no blocks to export");
    const int unit = blockDetail ? 1 : 16;
    int extent[3];
    for (int a = 0; a < 3; a++)
        extent[a] = (bounds.High[a] - bounds.Low[a]) * unit;
    // Vox axes: X = x, Y = -z, Z = y.
    const int voxExtent[3] = {extent[0], extent[2], extent[1]};
    std::unordered_map<uint32_t, uint64_t> counts;
    struct Entry {
        int X, Y, Z;
        uint32_t colour;
    };
    std::vector<Entry> entries;
    ForEachOccupiedCell(ship, [&](const Chunk& chunk, int i, int x, int y, int z) {
        const Block& b = chunk.Blocks[i];
        if (!Exported(b, blockDetail)) return;
        // The z axis is turned round and kept from going negative: with Low 4 and High 7, z = 6
        // gives 0 and z = 4 gives 2. Swapping y and z together with this flip is a rotation, so
        // the ship does not come out mirrored.
        const int bx = (x - bounds.Low[0]) * unit, by = (y - bounds.Low[1]) * unit,
                  bz = (bounds.High[2] - 1 - z) * unit;
        if (blockDetail) {
            const uint32_t c = Pack(MaterialColour(b));
            counts[c]++;
            entries.push_back({bx, bz, by, c});
            return;
        }
        for (int vz = 0; vz < 16; vz++)
            for (int vy = 0; vy < 16; vy++)
                for (int vx = 0; vx < 16; vx++) {
                    const Rgba c = VoxelAlbedo(ship, b, x, y, z, vx, vy, vz);
                    if (!c[3]) continue;
                    const uint32_t packed = Pack(c);
                    counts[packed]++;
                    // The flip applies inside the block as well, hence 15 - vz. A colour is
                    // counted whenever its entry is added, so each entry later finds its palette
                    // index.
                    entries.push_back({bx + vx, bz + 15 - vz, by + vy, packed});
                }
    });
    VoxFile file;
    std::unordered_map<uint32_t, uint8_t> index;
    BuildPalette(counts, &file, &index);
    std::map<std::array<int, 3>, int> tiles;
    for (const Entry& e : entries) {
        // Voxel coordinates in a model are single bytes, so the ship is divided into models of at
        // most 256 a side: X = 300 is voxel 44 of tile 1. Only tiles that hold a voxel get a
        // model.
        const std::array<int, 3> key = {e.X / 256, e.Y / 256, e.Z / 256};
        auto it = tiles.find(key);
        if (it == tiles.end()) {
            VoxModel m;
            int size[3];
            for (int a = 0; a < 3; a++)
                size[a] = std::min(256, voxExtent[a] - 256 * key[a]);
            m.SizeX = size[0], m.SizeY = size[1], m.SizeZ = size[2];
            VoxPlacement p;
            // The model's index is the count before it is pushed below, so this has to come first.
            p.Model = static_cast<int>(file.Models.size());
            // A placement gives the model's middle, not its corner. With an extent of 300 the
            // second tile is 44 wide and is placed at 256 + 22 = 278.
            for (int a = 0; a < 3; a++)
                p.Translation[a] = 256 * key[a] + size[a] / 2;
            file.Models.push_back(m);
            file.Placements.push_back(p);
            it = tiles.emplace(key, p.Model).first;
        }
        file.Models[it->second].Voxels.push_back({static_cast<uint8_t>(e.X % 256),
                                                  static_cast<uint8_t>(e.Y % 256),
                                                  static_cast<uint8_t>(e.Z % 256), index[e.colour]});
    }
    if (!WriteVoxFile(path, file)) return 0;
    if (report) {
        *report = ExportReport{};
        report->Blocks = bounds.Blocks;
        report->Voxels = entries.size();
        report->Models = static_cast<uint32_t>(file.Models.size());
        // A median cut ends with 255 entries, so the smaller of the two numbers is the count of
        // palette entries in use.
        report->Colours = static_cast<uint32_t>(std::min<size_t>(counts.size(), 255));
        report->BlockDetail = blockDetail;
    }
    return 1;
}

int ExportShipGltf(const Ship* ship, const char* path, bool binary, ExportDetail detail,
                   ExportReport* report) {
    bool blockDetail = detail == ExportDetail::Block;
    // Auto counts the visible blocks as voxel detail would take them, and falls back to whole
    // blocks above the limit.
    if (detail == ExportDetail::Auto)
        blockDetail = ExportBounds(ship, false).Visible > PictureVoxelDetailLimit;
    // Measured afresh, because the chosen detail decides which blocks count and so where the
    // centre lies.
    const Bounds bounds = ExportBounds(ship, blockDetail);
    if (bounds.Blocks == 0) return Error("The ship has no blocks to export");
    double centre[3];
    for (int a = 0; a < 3; a++)
        centre[a] = 0.5 * (bounds.Low[a] + bounds.High[a]);
    Mesh meshes[2];
    if (blockDetail) {
        // One chunk is one tile of 10 cells a side, a metre each. Faces merge within a chunk but
        // not across its border.
        ForEachChunk(ship, [&](const Chunk&, const ChunkPlace& at) {
            const int origin[3] = {at.X, at.Y, at.Z};
            MeshTile(ship, true, origin, 10, 1.0, centre, meshes);
        });
    } else {
        ForEachOccupiedCell(ship, [&](const Chunk& chunk, int i, int x, int y, int z) {
            if (!Exported(chunk.Blocks[i], false)) return;
            const GraphicBlock* g = GraphicAt(chunk, i);
            // Unseen blocks are skipped before their 16 x 16 x 16 voxels are coloured, which is
            // the costly part. Each remaining block is a tile of its own, so faces merge only
            // within a block.
            if (g && (g->VisFlags & VisMask) == VisNotVisible) return;
            const int origin[3] = {16 * x, 16 * y, 16 * z};
            MeshTile(ship, false, origin, 16, 1.0 / 16, centre, meshes);
        });
    }
    if (!WriteGltf(meshes, path, binary)) return 0;
    if (report) {
        *report = ExportReport{};
        report->Blocks = bounds.Blocks;
        report->BlockDetail = blockDetail;
        for (const Mesh& m : meshes) {
            report->Vertices += m.positions.size() / 3;
            report->Triangles += m.indices.size() / 3;
        }
    }
    return 1;
}

int ImportShipVox(const char* path, uint16_t component, Ship* ship, std::string* why, ImportReport* report) {
    VoxFile file;
    std::vector<std::string> warnings;
    if (!ReadVoxFile(path, &file, why, &warnings)) return 0;
    for (const std::string& w : warnings)
        Warn(std::string(path) + ": " + w);
    // Every voxel's cell in our axes (x = X, y = Z, z = -Y), with its palette colour.
    struct Cell {
        int x, y, z;
        uint8_t colour;
    };
    std::vector<Cell> cells;
    // The starting values lie outside the range of an int, so the first voxel replaces both ends
    // on every axis.
    long low[3] = {1L << 40, 1L << 40, 1L << 40}, high[3] = {-(1L << 40), -(1L << 40), -(1L << 40)};
    for (const VoxPlacement& p : file.Placements) {
        const VoxModel& m = file.Models[p.Model];
        for (const auto& v : m.Voxels) {
            int s[3];
            VoxScenePosition(p, m, v[0], v[1], v[2], s);
            // This undoes the axis change of ExportShipVox: scene (1, 3, 2) becomes x = 1, y = 2,
            // z = -3. Negative values are fine here, as the shift below moves everything into the
            // ship.
            const Cell c{s[0], s[2], -s[1], v[3]};
            const int xyz[3] = {c.x, c.y, c.z};
            for (int a = 0; a < 3; a++)
                low[a] = std::min<long>(low[a], xyz[a]), high[a] = std::max<long>(high[a], xyz[a]);
            cells.push_back(c);
        }
    }
    // This must precede the shift, which would otherwise be worked out from the starting values of
    // low and high.
    if (cells.empty()) {
        *why = "the file holds no voxels";
        return 0;
    }
    long shift[3];
    // Brings the middle of the voxels' box to cell 5000 on each axis. From -3 to 6 the middle is 1
    // and the shift 4999, so the voxels lie from 4996 to 5005. A ship exported and read back is
    // therefore centred anew, not put where it was.
    for (int a = 0; a < 3; a++)
        shift[a] = 5000 - (low[a] + (high[a] - low[a]) / 2);
    // Worked out once per palette entry rather than per voxel. Index 0 is no colour and keeps
    // material 0.
    uint16_t materials[256] = {0};
    for (int i = 1; i < 256; i++)
        materials[i] = NearestMaterial(file.Palette[i - 1]);
    ImportReport found{0, 0};
    for (const Cell& c : cells) {
        const long x = c.x + shift[0], y = c.y + shift[1], z = c.z + shift[2];
        // The clamp comes before the narrowing to int, so a far-off value becomes -1 or 10000 and
        // cannot wrap round to a valid cell. A voxel whose colour found no material is left out
        // and counted here too.
        if (!CellInShip(static_cast<int>(std::clamp(x, -1L, 10000L)),
                        static_cast<int>(std::clamp(y, -1L, 10000L)),
                        static_cast<int>(std::clamp(z, -1L, 10000L))) ||
            materials[c.colour] == 0) {
            found.Outside++;
            continue;
        }
        // The braces zero every other field, Spin included. Rotation needs a value because valid
        // ones run from 1 to 6.
        Block b{};
        b.Kind = KindIntact;
        b.Rotation = 2;
        b.Material = materials[c.colour];
        b.Component = component;
        // On a failure the function returns at once: blocks already placed stay in the ship, and
        // the report is not filled in.
        if (!ShipPutInDarkness(b, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                               static_cast<uint16_t>(z), ship)) {
            *why = "cannot place the blocks";
            return 0;
        }
    }
    // Counts the ship's occupied cells rather than the voxels placed, so voxels of overlapping
    // models that share a cell count once. Blocks that were in the ship before the import are
    // counted as well.
    ForEachOccupiedCell(ship, [&found](const Chunk&, int, int, int, int) { found.Blocks++; });
    if (found.Outside)
        Warn(std::string(path) + ": " + std::to_string(found.Outside) +
             " voxels fall outside the ship; left out");
    if (report) *report = found;
    return 1;
}
