// Mirror planes; see mirror.h.
#include "edit/mirror.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include "core/log.h"
#include "edit/orientation.h"
#include "persistence/tightsave.h"

namespace {

// Reflects cells across a ship's mirror planes and keeps those planes with the ship and in a small
// text file. MirrorImagesOf tries the combinations of axes for one cell, and MirroredCopies runs
// it over an edit's cells to build the extra ones. Planes are turned into text and parsed back for
// the file, which is loaded when a ship is bound and saved when its planes change or on request.
// The functions that take a ship hold MirrorMutex throughout, file access included.
constexpr const char* MirrorHeader = "mirror planes 1";
constexpr const char* MirrorExtension = ".mirror";
// No planes file is longer than this; a longer one is broken.
constexpr size_t MirrorFileLimit = 4096;

// Guards every ship's ShipMirrorState.
std::mutex MirrorMutex;

// Gives each coordinate its own 16 bits, so cells with values from 0 to 65535 have distinct keys:
// (1, 2, 0) gives 1 + 2 * 65536 = 131073. A negative value would spill into the other fields.
uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
    return static_cast<uint64_t>(x) | static_cast<uint64_t>(y) << 16 | static_cast<uint64_t>(z) << 32;
}

bool InShip(int64_t c) {
    return c >= 0 && c < ShipCellLimit;
}

// Binds the ship to the file beside its save in saves/ on first use; MirrorMutex held.
void BindLocked(Ship* ship) {
    ShipMirrorState& m = ship->Mirror;
    if (m.Bound) return;
    // Set before the name is checked, so a ship without a FileName counts as bound, with no
    // planes, and later calls return at once.
    m.Bound = true;
    m.WriteOnChange = true;
    m.Planes = MirrorPlanes{};
    if (ship->FileName.empty()) return;
    m.File = MirrorFileBeside(TightSavePath(ship->FileName));
    m.Planes = LoadMirrorFile(m.File);
}

} // namespace

// With Coord 40, an odd plane sends 42 to 38, and an even one swaps 40 and 41. The result is
// signed because it can fall below zero: an odd plane at 3 sends 10 to -4.
int64_t MirrorCoordinate(const MirrorPlane& plane, int64_t c) {
    return 2 * static_cast<int64_t>(plane.Coord) + (plane.Even ? 1 : 0) - c;
}

// The constant is one more than in MirrorCoordinate because a cell has width. An odd plane at 40
// keeps the cell's centre 40.5 in place (81 - 40.5), and an even one keeps the boundary 41 (82 -
// 41).
float MirrorPosition(const MirrorPlane& plane, float p) {
    return 2.0f * static_cast<float>(plane.Coord) + (plane.Even ? 2.0f : 1.0f) - p;
}

int MirrorImagesOf(const MirrorPlanes& planes, const uint16_t cell[3], MirrorImage out[MirrorImageLimit],
                   int* outside) {
    int n = 0, away = 0;
    // Each value is a mask of the axes to mirror. Mask 0 comes first and changes nothing, so a
    // cell inside the ship is out[0], which MirroredCopies relies on.
    for (uint8_t axes = 0; axes < 8; axes++) {
        int64_t c[3] = {cell[0], cell[1], cell[2]};
        bool usable = true;
        for (int a = 0; a < 3; a++) {
            if (!(axes >> a & 1u)) continue;
            // One inactive axis rules out the whole mask: with only x active, masks 0 and 1
            // remain.
            if (!planes.Axis[a].Active) usable = false;
            c[a] = MirrorCoordinate(planes.Axis[a], c[a]);
        }
        if (!usable) continue;
        // A cell on an odd plane is its own image there, so with x at 40 and the cell at x 40,
        // mask 1 repeats mask 0.
        bool seen = false;
        for (int k = 0; k < n && !seen; k++)
            seen = out[k].Cell[0] == c[0] && out[k].Cell[1] == c[1] && out[k].Cell[2] == c[2];
        if (seen) continue;
        if (!InShip(c[0]) || !InShip(c[1]) || !InShip(c[2])) {
            away++;
            continue;
        }
        out[n++] = MirrorImage{
            {static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]), static_cast<uint16_t>(c[2])}, axes};
    }
    if (outside) *outside = away;
    return n;
}

int ActiveMirrorPlanes(const MirrorPlanes& planes) {
    return planes.Axis[0].Active + planes.Axis[1].Active + planes.Axis[2].Active;
}

std::vector<EditCell> MirroredCopies(const MirrorPlanes& planes, const std::vector<EditCell>& cells,
                                     uint64_t* outside) {
    std::vector<EditCell> copies;
    if (outside) *outside = 0;
    if (ActiveMirrorPlanes(planes) == 0) return copies;
    std::unordered_set<uint64_t> taken;
    // The edit's own cells are all entered first, emptied ones too, so no copy can land on a cell
    // that comes later in the list.
    for (const EditCell& c : cells)
        taken.insert(CellKey(c.X, c.Y, c.Z));
    for (const EditCell& c : cells) {
        if (!c.After.Present) continue;
        const uint16_t cell[3] = {c.X, c.Y, c.Z};
        MirrorImage images[MirrorImageLimit];
        int away = 0;
        const int n = MirrorImagesOf(planes, cell, images, &away);
        if (outside) *outside += static_cast<uint64_t>(away);
        for (int k = 1; k < n; k++) {
            const MirrorImage& image = images[k];
            // The insert both tests and claims the cell. With planes on x and y, a cell and its x
            // image share their other two images, and whichever is listed first supplies the
            // block.
            if (!taken.insert(CellKey(image.Cell[0], image.Cell[1], image.Cell[2])).second) continue;
            EditCell copy{image.Cell[0], image.Cell[1], image.Cell[2], EditBlock{}, c.After};
            MirrorOrientationAxes(image.Axes, copy.After.Component, &copy.After.Rotation, &copy.After.Spin);
            copies.push_back(copy);
        }
    }
    return copies;
}

std::string DescribeMirrorPlanes(const MirrorPlanes& planes) {
    std::string text;
    for (int a = 0; a < 3; a++) {
        const MirrorPlane& p = planes.Axis[a];
        if (!p.Active) continue;
        if (!text.empty()) text += ", ";
        text += std::string(1, static_cast<char>('x' + a)) + " " + std::to_string(p.Coord);
        if (p.Even) text += "|" + std::to_string(p.Coord + 1);
    }
    return text.empty() ? "none" : text;
}

std::string FormatMirrorPlanes(const MirrorPlanes& planes) {
    std::string text = std::string(MirrorHeader) + "\n";
    for (int a = 0; a < 3; a++) {
        const MirrorPlane& p = planes.Axis[a];
        if (p.Active)
            text += std::string(1, static_cast<char>('x' + a)) + " " + std::to_string(p.Coord) +
                    (p.Even ? " even\n" : " odd\n");
    }
    return text;
}

int ParseMirrorPlanes(const std::string& text, MirrorPlanes* out, std::string* reason) {
    std::istringstream in(text);
    std::string line;
    MirrorPlanes planes;
    bool header = false;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank lines are counted too, so the number in a reason matches the file.
        number++;
        // getline splits at the line feed only, and a carriage return left behind would fail the
        // header comparison.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!header) {
            if (line != MirrorHeader) {
                *reason = where + "the file does not begin with \"" + MirrorHeader + "\"";
                return 0;
            }
            header = true;
            continue;
        }
        std::istringstream words(line);
        std::string axis, coord, kind, extra;
        words >> axis >> coord >> kind;
        // A fourth word is refused here, while a line that is too short leaves kind empty and
        // fails the odd or even test.
        if (words >> extra || (axis != "x" && axis != "y" && axis != "z") ||
            (kind != "odd" && kind != "even")) {
            *reason = where + "expected an axis, a coordinate and odd or even";
            return 0;
        }
        const int a = axis[0] - 'x';
        if (planes.Axis[a].Active) {
            *reason = where + "a second plane for " + axis;
            return 0;
        }
        const bool even = kind == "even";
        // An even plane also needs cell Coord + 1 inside the ship, so its highest coordinate is
        // one lower.
        const long high = ShipCellLimit - (even ? 2 : 1);
        char* end = nullptr;
        // strtol reports overflow through errno but does not clear it on success, so an older
        // error would be mistaken for one.
        errno = 0;
        const long value = std::strtol(coord.c_str(), &end, 10);
        // strtol accepts a sign, so signs are refused by hand. For "12a" it stops at the "a",
        // which the test of *end catches.
        if (coord.empty() || coord[0] == '-' || coord[0] == '+' || *end != '\0' || errno != 0 || value < 0 ||
            value > high) {
            *reason = where + "the coordinate must be a whole number from 0 to " + std::to_string(high);
            return 0;
        }
        planes.Axis[a] = MirrorPlane{true, even, static_cast<uint16_t>(value)};
    }
    // Reached without a header when the text is empty or blank. A header alone passes and means no
    // planes.
    if (!header) {
        *reason = "the file is empty";
        return 0;
    }
    *out = planes;
    return 1;
}

std::string MirrorFileBeside(const std::string& savePath) {
    const std::string sts = ".sts";
    std::string base = savePath;
    // The length is tested first because the subtraction would wrap for a shorter path. Both
    // "saves/a.sts" and "saves/a" become "saves/a.mirror".
    if (base.size() >= sts.size() && base.compare(base.size() - sts.size(), sts.size(), sts) == 0)
        base.erase(base.size() - sts.size());
    return base + MirrorExtension;
}

MirrorPlanes LoadMirrorFile(const std::string& path, bool* broken) {
    if (broken) *broken = false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) return MirrorPlanes{};
        Warn("Could not read the mirror planes in " + path + " (" + std::strerror(errno) + "): no planes");
        if (broken) *broken = true;
        return MirrorPlanes{};
    }
    // One byte beyond the limit is asked for, so a longer file shows as 4097 bytes without being
    // read to its end.
    std::string text(MirrorFileLimit + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    MirrorPlanes planes;
    // Preset for the two cases that skip parsing; a failed parse overwrites it.
    std::string reason =
        failed ? "a read error" : "longer than " + std::to_string(MirrorFileLimit) + " bytes";
    if (failed || text.size() > MirrorFileLimit || !ParseMirrorPlanes(text, &planes, &reason)) {
        Warn("The mirror planes in " + path + " are broken (" + reason + "): no planes");
        if (broken) *broken = true;
        return MirrorPlanes{};
    }
    return planes;
}

int SaveMirrorFile(const std::string& path, const MirrorPlanes& planes) {
    if (ActiveMirrorPlanes(planes) == 0) {
        if (std::remove(path.c_str()) != 0 && errno != ENOENT)
            return Error("Could not remove " + path + ": " + std::strerror(errno));
        return 1;
    }
    // The text is written beside the file and renamed over it only when complete, so a failed
    // write does not leave a half-written planes file.
    const std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return Error("Could not write " + temporary + ": " + std::strerror(errno));
    const std::string text = FormatMirrorPlanes(planes);
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing flushes buffered text, so a write error may first appear here.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Error("Could not write the mirror planes to " + path);
    }
    return 1;
}

void BindShipMirror(Ship* ship, const std::string& savePath, bool writeOnChange) {
    std::lock_guard<std::mutex> lock(MirrorMutex);
    // Unlike BindLocked, this does not look at Bound: a second call reads the file again and
    // replaces the planes in memory.
    ShipMirrorState& m = ship->Mirror;
    m.Bound = true;
    m.WriteOnChange = writeOnChange;
    m.File = MirrorFileBeside(savePath);
    m.Planes = LoadMirrorFile(m.File);
}

MirrorPlanes ShipMirrorPlanes(Ship* ship) {
    std::lock_guard<std::mutex> lock(MirrorMutex);
    BindLocked(ship);
    return ship->Mirror.Planes;
}

MirrorPlanes ShownMirrorPlanes(const Ship* ship) {
    std::lock_guard<std::mutex> lock(MirrorMutex);
    return ship->Mirror.Bound ? ship->Mirror.Planes : MirrorPlanes{};
}

int SetShipMirrorPlanes(Ship* ship, const MirrorPlanes& planes) {
    std::lock_guard<std::mutex> lock(MirrorMutex);
    // Binding comes first; otherwise the next use would bind the ship and load the file's planes
    // over the ones set here.
    BindLocked(ship);
    ShipMirrorState& m = ship->Mirror;
    m.Planes = planes;
    if (!m.WriteOnChange || m.File.empty()) return 1;
    return SaveMirrorFile(m.File, planes);
}

void SetUnfiledMirrorPlanes(Ship* ship, const MirrorPlanes& planes) {
    std::lock_guard<std::mutex> lock(MirrorMutex);
    ShipMirrorState& m = ship->Mirror;
    // Marking the ship bound keeps BindLocked from reading a file over these planes, and the empty
    // File makes SaveShipMirror without a path succeed without writing.
    m.Bound = true;
    m.WriteOnChange = false;
    m.File.clear();
    m.Planes = planes;
}

int SaveShipMirror(Ship* ship, const std::string& path) {
    std::lock_guard<std::mutex> lock(MirrorMutex);
    BindLocked(ship);
    // A given path serves this write only; the ship stays bound to its own file.
    const std::string file = path.empty() ? ship->Mirror.File : path;
    if (file.empty()) return 1;
    return SaveMirrorFile(file, ship->Mirror.Planes);
}
