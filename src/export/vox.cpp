// MagicaVoxel files; see vox.h.
#include "export/vox.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <unistd.h>

#include "core/log.h"

namespace {

// Reads little-endian whatever the host's byte order. There is no bounds check, so the caller must
// know that four bytes are there.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A bounded reader over one chunk's content.
struct Cursor {
    // The flag ok goes false at the first read that does not fit and nothing sets it back, so a
    // caller may make several reads and test it once at the end. A failed read does not advance.
    const uint8_t* p;
    size_t left;
    bool ok = true;
    uint32_t U32() {
        if (left < 4) return ok = false, 0;
        const uint32_t v = Read32(p);
        p += 4, left -= 4;
        return v;
    }
    std::string Text() {
        const uint32_t n = U32();
        // The length is checked against what is left before the string is built, so a huge count
        // costs no memory.
        if (!ok || n > left) return ok = false, std::string();
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n, left -= n;
        return s;
    }
    std::map<std::string, std::string> Dict() {
        std::map<std::string, std::string> d;
        // Those eight bytes are the two length words of an empty key and an empty value. With 20
        // bytes left, at most 2 entries can follow.
        const uint32_t n = U32();
        // Every entry takes at least eight bytes.
        if (!ok || n > left / 8) return ok = false, d;
        for (uint32_t i = 0; i < n && ok; i++) {
            std::string key = Text();
            std::string value = Text();
            // A key given twice keeps its last value.
            if (ok) d[key] = value;
        }
        return d;
    }
};

struct Node {
    enum Kind { Transform, Group, Shape } kind;
    std::vector<int> children; // transform: one child; group: its children; shape: model ids
    // The defaults are the identity, so a transform without usable keys leaves its child where it
    // is.
    int translation[3] = {0, 0, 0};
    int rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

void Identity(int m[3][3]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m[r][c] = r == c;
}

// Walks the scene graph from node id, composing transforms; each shape's models are placed.
// visits counts the nodes walked and placed the voxels placed, against the reader's limits.
struct Walk {
    size_t visits = 0, placed = 0;
    // Once set, each further call of Place returns at once; what was placed before stays.
    bool cut = false;
};

// Depth first: rotation and translation are the composed transform of the ancestors, taking this
// node's coordinates to the scene. The set path holds the nodes from the root down to this one, so
// a loop is refused, while a node shared by two parents is placed once under each.
void Place(const std::map<int, Node>& nodes, int id, const int rotation[3][3], const int translation[3],
           int depth, std::set<int>& path, Walk& walk, VoxFile* out, std::vector<std::string>* warnings) {
    if (walk.cut) return;
    // Sharing can multiply the work without any loop: 20 levels of groups that each name the next
    // one twice make over a million visits.
    if (++walk.visits > VoxMaxVisits) {
        walk.cut = true;
        if (warnings) warnings->push_back("the scene graph is too large; the rest of it is left out");
        return;
    }
    auto it = nodes.find(id);
    // The depth limit also bounds the recursion, and so the stack.
    if (it == nodes.end() || depth > 64 || path.count(id)) {
        if (warnings)
            warnings->push_back("scene node " + std::to_string(id) + " is missing or loops; left out");
        return;
    }
    path.insert(id);
    const Node& n = it->second;
    if (n.kind == Node::Transform) {
        // The parent's transform applies after the node's own: r = R * Rn and t = T + R * tn. With
        // T = (10, 0, 0) and an R that turns x into y, a node translation of (5, 0, 0) gives (10,
        // 5, 0).
        int r[3][3], t[3];
        for (int i = 0; i < 3; i++) {
            t[i] = translation[i];
            for (int j = 0; j < 3; j++) {
                r[i][j] = 0;
                for (int k = 0; k < 3; k++)
                    r[i][j] += rotation[i][k] * n.rotation[k][j];
                t[i] += rotation[i][j] * n.translation[j];
            }
        }
        for (int child : n.children)
            Place(nodes, child, r, t, depth + 1, path, walk, out, warnings);
    } else if (n.kind == Node::Group) {
        for (int child : n.children)
            Place(nodes, child, rotation, translation, depth + 1, path, walk, out, warnings);
    } else {
        for (int model : n.children) {
            // Ids are read as unsigned and cast, so a large one arrives here negative. The model
            // list is complete by now, since ParseVox walks the graph after the last chunk.
            if (model < 0 || model >= static_cast<int>(out->Models.size())) {
                if (warnings)
                    warnings->push_back("shape names model " + std::to_string(model) + "; left out");
                continue;
            }
            const size_t voxels = out->Models[model].Voxels.size();
            // Since placed never exceeds the limit, the subtraction cannot wrap. A model placed
            // many times counts each time.
            if (voxels > VoxMaxVoxels - walk.placed) {
                walk.cut = true;
                if (warnings)
                    warnings->push_back(
                        "the scene places more voxels than the reader takes; the rest is left out");
                // Leaves id in path, which has no effect because cut now ends the whole walk.
                return;
            }
            walk.placed += voxels;
            VoxPlacement p;
            p.Model = model;
            for (int i = 0; i < 3; i++) {
                p.Translation[i] = translation[i];
                for (int j = 0; j < 3; j++)
                    p.Rotation[i][j] = rotation[i][j];
            }
            out->Placements.push_back(p);
        }
    }
    // Takes the node off again so that a sibling branch may reach it without being taken for a
    // loop.
    path.erase(id);
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutText(std::vector<uint8_t>& b, const std::string& s) {
    Put32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
// Copies four characters of id without a terminator. The zero is the size of the child chunks:
// these are all leaves, and only MAIN, which SerializeVox writes by hand, has children.
void PutChunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& content) {
    b.insert(b.end(), id, id + 4);
    Put32(b, static_cast<uint32_t>(content.size()));
    Put32(b, 0);
    b.insert(b.end(), content.begin(), content.end());
}

} // namespace

// Fills 215 cube colours (6 * 6 * 6 without black), then 4 ramps of 10, which makes 255; the last
// slot stays clear. Slot i belongs to colour index i + 1.
std::array<std::array<uint8_t, 4>, 256> VoxDefaultPalette() {
    std::array<std::array<uint8_t, 4>, 256> p{};
    int i = 0;
    // The 6 x 6 x 6 colour cube from white, blue fastest, without black.
    static const uint8_t steps[6] = {0xff, 0xcc, 0x99, 0x66, 0x33, 0x00};
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++)
                if (r < 5 || g < 5 || b < 5) p[i++] = {steps[r], steps[g], steps[b], 0xff};
    // Ramps of red, green, blue and grey.
    static const uint8_t ramp[10] = {0xee, 0xdd, 0xbb, 0xaa, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (int channel = 0; channel < 4; channel++)
        for (uint8_t v : ramp) {
            std::array<uint8_t, 4> c = {0, 0, 0, 0xff};
            if (channel == 3)
                c = {v, v, v, 0xff};
            else
                c[channel] = v;
            p[i++] = c;
        }
    p[255] = {0, 0, 0, 0};
    return p;
}

// Bits 0-1 and 2-3 give the column of the non-zero entry in rows 0 and 1, and bits 4 to 6 the
// signs of the rows. 4 is the identity; 17 gives the rows (0, -1, 0), (1, 0, 0), (0, 0, 1). On
// failure out is left untouched.
bool VoxDecodeRotation(uint8_t packed, int out[3][3]) {
    const int first = packed & 3, second = (packed >> 2) & 3;
    if (first == 3 || second == 3 || first == second) return false;
    // The three columns are 0, 1 and 2 in some order, so they add up to 3.
    const int third = 3 - first - second;
    const int column[3] = {first, second, third};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            out[r][c] = 0;
        out[r][column[r]] = (packed >> (4 + r)) & 1 ? -1 : 1;
    }
    return true;
}

// Turns the voxel about the model's middle, size / 2 rounded down, and then moves it. In a model 5
// wide the offsets run from -2 to 2, in one 4 wide from -2 to 1.
void VoxScenePosition(const VoxPlacement& place, const VoxModel& model, int x, int y, int z, int out[3]) {
    const int v[3] = {x - model.SizeX / 2, y - model.SizeY / 2, z - model.SizeZ / 2};
    for (int i = 0; i < 3; i++)
        out[i] = place.Translation[i] + place.Rotation[i][0] * v[0] + place.Rotation[i][1] * v[1] +
                 place.Rotation[i][2] * v[2];
}

// Chunks are read in file order: a SIZE waits in pending for its XYZI, and scene nodes are just
// stored, since they may name nodes and models that come later. why must be a valid pointer and
// warnings may be null. After a failure out may be partly filled.
int ParseVox(const uint8_t* data, size_t size, VoxFile* out, std::string* why,
             std::vector<std::string>* warnings) {
    *out = VoxFile{};
    out->Palette = VoxDefaultPalette();
    auto fail = [why](const std::string& reason) {
        *why = reason;
        return 0;
    };
    auto warn = [warnings](const std::string& text) {
        if (warnings) warnings->push_back(text);
    };
    if (size < 8 || std::memcmp(data, "VOX ", 4) != 0)
        return fail("not a MagicaVoxel file (no \"VOX \" header)");
    out->Version = static_cast<int>(Read32(data + 4));
    if (out->Version != 150 && out->Version != 200)
        warn("version " + std::to_string(out->Version) + " read as 150");
    // 20 bytes are the 8 of the file header and the 12 of MAIN's own header.
    if (size < 20 || std::memcmp(data + 8, "MAIN", 4) != 0) return fail("no MAIN chunk");
    const uint32_t mainContent = Read32(data + 12), mainChildren = Read32(data + 16);
    // Compared by subtraction, in this order, so that two large sizes cannot wrap round and pass.
    // The chunk loop below checks its sizes the same way.
    if (mainContent > size - 20 || mainChildren > size - 20 - mainContent)
        return fail("the MAIN chunk runs past the end of the file");
    size_t at = 20 + mainContent;
    const size_t end = at + mainChildren;
    std::map<int, Node> nodes;
    bool sizePending = false;
    VoxModel pending;
    size_t voxels = 0;
    while (at < end) {
        if (end - at < 12) return fail("a chunk header runs past the end of MAIN");
        char id[5] = {0};
        std::memcpy(id, data + at, 4);
        const uint32_t n = Read32(data + at + 4), m = Read32(data + at + 8);
        at += 12;
        if (n > end - at || m > end - at - n)
            return fail(std::string("chunk ") + id + " runs past the end of MAIN");
        Cursor c{data + at, n};
        const std::string name = id;
        if (name == "SIZE") {
            const uint32_t sx = c.U32(), sy = c.U32(), sz = c.U32();
            if (!c.ok) return fail("a SIZE chunk is too short");
            if (sx < 1 || sy < 1 || sz < 1 || sx > 256 || sy > 256 || sz > 256)
                return fail("a model size is not 1 to 256 (" + std::to_string(sx) + " x " +
                            std::to_string(sy) + " x " + std::to_string(sz) + ")");
            // The newer SIZE replaces the waiting one, and no model is added for the old.
            if (sizePending) warn("a SIZE chunk without voxels; left out");
            pending = VoxModel{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(sz), {}};
            sizePending = true;
        } else if (name == "XYZI") {
            if (!sizePending) return fail("an XYZI chunk without a SIZE before it");
            const uint32_t count = c.U32();
            // Dividing what is left, not multiplying the count, keeps the test free of overflow.
            // It also comes before the reserve, which trusts the count.
            if (!c.ok || count > c.left / 4) return fail("an XYZI chunk holds fewer voxels than it counts");
            if (count > VoxMaxVoxels - voxels) return fail("more voxels than the reader takes");
            size_t outside = 0, uncoloured = 0;
            pending.Voxels.reserve(count);
            for (uint32_t i = 0; i < count; i++) {
                const uint8_t* v = c.p + 4 * i;
                if (v[0] >= pending.SizeX || v[1] >= pending.SizeY || v[2] >= pending.SizeZ)
                    outside++;
                else if (v[3] == 0)
                    uncoloured++;
                else
                    pending.Voxels.push_back({v[0], v[1], v[2], v[3]});
            }
            if (outside) warn(std::to_string(outside) + " voxels outside their model; left out");
            if (uncoloured) warn(std::to_string(uncoloured) + " voxels of colour index 0; left out");
            voxels += pending.Voxels.size();
            // Added even when no voxel survived, because shapes name models by position: leaving
            // one out would shift the ids of those after it.
            out->Models.push_back(std::move(pending));
            pending = VoxModel{};
            sizePending = false;
        } else if (name == "RGBA") {
            if (n < 1024) return fail("an RGBA chunk is shorter than 256 colours");
            for (int i = 0; i < 256; i++)
                for (int k = 0; k < 4; k++)
                    out->Palette[i][k] = c.p[4 * i + k];
        } else if (name == "nTRN" || name == "nGRP" || name == "nSHP") {
            Node node{name == "nTRN" ? Node::Transform : name == "nGRP" ? Node::Group : Node::Shape, {}};
            const int nodeId = static_cast<int>(c.U32());
            // The node's attributes are not used, but must be read to bring the cursor to the
            // fields behind them.
            c.Dict();
            if (node.kind == Node::Transform) {
                node.children.push_back(static_cast<int>(c.U32()));
                c.U32(); // reserved
                c.U32(); // layer
                const uint32_t frames = c.U32();
                // Each frame is a dictionary of at least the four bytes of its count, which bounds
                // the loop.
                if (c.ok && frames > c.left / 4) c.ok = false;
                for (uint32_t f = 0; f < frames && c.ok; f++) {
                    std::map<std::string, std::string> d = c.Dict();
                    // The first frame alone sets the transform; the others are read to check that
                    // the chunk is whole.
                    if (f != 0 || !c.ok) continue;
                    if (d.count("_t")) {
                        // The limit of a million keeps the composed sums within int: rotations
                        // only swap and negate, so at most 65 nested nodes add up to below 65
                        // million.
                        long t[3];
                        if (std::sscanf(d["_t"].c_str(), "%ld %ld %ld", &t[0], &t[1], &t[2]) == 3 &&
                            std::labs(t[0]) < 1000000 && std::labs(t[1]) < 1000000 &&
                            std::labs(t[2]) < 1000000)
                            for (int k = 0; k < 3; k++)
                                node.translation[k] = static_cast<int>(t[k]);
                        else
                            warn("node " + std::to_string(nodeId) +
                                 " has a translation it cannot read; 0 0 0");
                    }
                    if (d.count("_r")) {
                        // Text that is not a number becomes 0, which the decoder refuses as it
                        // names column 0 twice, so it ends in the warning as well.
                        const int packed = std::atoi(d["_r"].c_str());
                        if (packed < 0 || packed > 127 ||
                            !VoxDecodeRotation(static_cast<uint8_t>(packed), node.rotation)) {
                            warn("node " + std::to_string(nodeId) + " has a rotation it cannot read; none");
                            Identity(node.rotation);
                        }
                    }
                }
            } else {
                const uint32_t count = c.U32();
                // A child id takes four bytes, and a shape's entry more, so a larger count cannot
                // be genuine.
                if (c.ok && count > c.left / 4) c.ok = false;
                for (uint32_t i = 0; i < count && c.ok; i++) {
                    node.children.push_back(static_cast<int>(c.U32()));
                    if (node.kind == Node::Shape) c.Dict();
                }
            }
            // A bad node costs only itself, not the file; Place warns if another node refers to
            // it.
            if (!c.ok)
                warn(std::string("a broken ") + id + " chunk; left out");
            else if (nodes.count(nodeId))
                warn("scene node " + std::to_string(nodeId) + " given twice; the first kept");
            else
                nodes[nodeId] = node;
        } else if (name != "PACK" && name != "MATL" && name != "LAYR" && name != "rOBJ" && name != "rCAM" &&
                   name != "NOTE" && name != "IMAP" && name != "MATT") {
            // The id comes straight from the file, so control bytes are kept out of the message.
            bool printable = true;
            for (int k = 0; k < 4; k++)
                printable = printable && id[k] >= 32 && id[k] < 127;
            warn(std::string("unknown chunk ") + (printable ? id : "(unprintable)") + " skipped");
        }
        // Steps by the sizes in the header, not by what the cursor read, so extra fields at the
        // end of a chunk and its child chunks are passed over.
        at += n + m;
    }
    if (sizePending) warn("a SIZE chunk without voxels; left out");
    if (out->Models.empty()) return fail("no models");
    if (!nodes.empty()) {
        int identity[3][3];
        Identity(identity);
        const int origin[3] = {0, 0, 0};
        std::set<int> path;
        Walk walk;
        // The walk starts at node 0, which is taken as the root.
        Place(nodes, 0, identity, origin, 0, path, walk, out, warnings);
    }
    // Also reached when there is a graph that places nothing. A translation of size / 2 cancels
    // the one VoxScenePosition subtracts, so each model's voxel (0, 0, 0) lands on the scene's
    // origin.
    if (out->Placements.empty()) {
        if (!nodes.empty()) warn("the scene graph places no model; every model is placed at the origin");
        for (size_t i = 0; i < out->Models.size(); i++) {
            VoxPlacement p;
            p.Model = static_cast<int>(i);
            const VoxModel& m = out->Models[i];
            p.Translation[0] = m.SizeX / 2, p.Translation[1] = m.SizeY / 2, p.Translation[2] = m.SizeZ / 2;
            out->Placements.push_back(p);
        }
    }
    return 1;
}

int ReadVoxFile(const char* path, VoxFile* out, std::string* why, std::vector<std::string>* warnings) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        *why = "cannot open the file";
        return 0;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        // Stops reading a file far longer than the voxel limit could need, which bounds the
        // memory; the parser then gets just the bytes read so far.
        if (bytes.size() > (VoxMaxVoxels + 1024 * 1024) * 4) break;
    }
    // fread returns 0 both at the end and on an error, so the flag has to be asked, and before the
    // file is closed.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        *why = "cannot read the file";
        return 0;
    }
    return ParseVox(bytes.data(), bytes.size(), out, why, warnings);
}

// Builds the child chunks first, because MAIN's header states their total size. Each SIZE is
// followed directly by its XYZI, the pairing ParseVox relies on.
std::vector<uint8_t> SerializeVox(const VoxFile& file) {
    std::vector<uint8_t> children;
    for (const VoxModel& m : file.Models) {
        std::vector<uint8_t> sizeChunk, voxelChunk;
        Put32(sizeChunk, static_cast<uint32_t>(m.SizeX));
        Put32(sizeChunk, static_cast<uint32_t>(m.SizeY));
        Put32(sizeChunk, static_cast<uint32_t>(m.SizeZ));
        PutChunk(children, "SIZE", sizeChunk);
        Put32(voxelChunk, static_cast<uint32_t>(m.Voxels.size()));
        for (const auto& v : m.Voxels)
            voxelChunk.insert(voxelChunk.end(), v.begin(), v.end());
        PutChunk(children, "XYZI", voxelChunk);
    }
    // A single model is written without a scene graph and its placement is dropped; ParseVox then
    // puts its low corner at the origin.
    if (file.Models.size() > 1) {
        // Root transform 0 -> group 1 -> a transform and a shape per model.
        const int count = static_cast<int>(file.Models.size());
        std::vector<uint8_t> root, group;
        // In order: node id 0, no attributes, child 1, the reserved field as -1, layer 0, one
        // frame, and an empty dictionary for that frame.
        Put32(root, 0);
        Put32(root, 0);
        Put32(root, 1);
        Put32(root, 0xffffffffu);
        Put32(root, 0);
        Put32(root, 1);
        Put32(root, 0);
        PutChunk(children, "nTRN", root);
        Put32(group, 1);
        Put32(group, 0);
        Put32(group, static_cast<uint32_t>(count));
        for (int i = 0; i < count; i++)
            Put32(group, static_cast<uint32_t>(2 + 2 * i));
        PutChunk(children, "nGRP", group);
        for (int i = 0; i < count; i++) {
            // Placement i is taken to belong to model i, and only its translation is written.
            // ExportShipVox fits this, as it adds a model and its placement together and sets no
            // rotation.
            const VoxPlacement p =
                i < static_cast<int>(file.Placements.size()) ? file.Placements[i] : VoxPlacement{};
            std::vector<uint8_t> transform, shape;
            Put32(transform, static_cast<uint32_t>(2 + 2 * i));
            Put32(transform, 0);
            Put32(transform, static_cast<uint32_t>(3 + 2 * i));
            Put32(transform, 0xffffffffu);
            Put32(transform, 0);
            Put32(transform, 1);
            Put32(transform, 1);
            PutText(transform, "_t");
            PutText(transform, std::to_string(p.Translation[0]) + " " + std::to_string(p.Translation[1]) +
                                   " " + std::to_string(p.Translation[2]));
            PutChunk(children, "nTRN", transform);
            Put32(shape, static_cast<uint32_t>(3 + 2 * i));
            Put32(shape, 0);
            Put32(shape, 1);
            Put32(shape, static_cast<uint32_t>(i));
            Put32(shape, 0);
            PutChunk(children, "nSHP", shape);
        }
    }
    std::vector<uint8_t> palette;
    for (const auto& c : file.Palette)
        palette.insert(palette.end(), c.begin(), c.end());
    PutChunk(children, "RGBA", palette);

    std::vector<uint8_t> bytes = {'V', 'O', 'X', ' '};
    Put32(bytes, 150);
    bytes.insert(bytes.end(), {'M', 'A', 'I', 'N'});
    Put32(bytes, 0);
    Put32(bytes, static_cast<uint32_t>(children.size()));
    bytes.insert(bytes.end(), children.begin(), children.end());
    return bytes;
}

// Writes a temporary file beside the target and renames it, so a failure leaves an earlier file at
// path as it was.
int WriteVoxFile(const char* path, const VoxFile& file) {
    const std::vector<uint8_t> bytes = SerializeVox(file);
    const std::string temporary = std::string(path) + ".tmp-" + std::to_string(getpid());
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return Error(std::string("Cannot write ") + path);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so its result counts as part of the
    // write. It is a statement of its own so that the file is closed even after a short write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return Error(std::string("Cannot write ") + path);
    }
    return 1;
}
