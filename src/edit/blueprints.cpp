// Blueprints; see blueprints.h.
#include "edit/blueprints.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "persistence/tightsave.h"
#include "ship/put.h"
#include "ship/world.h"

namespace {

// A ship record of its own with an empty tree.
bool FreshShip(Ship* ship) {
    // The record is initialised before its mega chunk is made. A null chunk comes back as false,
    // which both callers report as out of memory.
    InitializeShip(ship, 0);
    return InitializeShipMegaChunk(ship) != nullptr;
}

} // namespace

int SaveBlueprint(const std::string& folder, const std::string& typed, const Clipboard& clipboard,
                  std::string* name, std::string* why) {
    if (!clipboard.Filled || clipboard.Cells.empty())
        return *why = "the clipboard is empty: copy blocks first", 0;
    if (!SanitiseShipName(typed, name, why)) return 0;
    if (ShipFileExists(folder, *name)) return *why = "a blueprint named " + *name + " already exists", 0;
    // Checked before the folder is made or a ship set up. Offset -5000 lands in cell 0 and passes,
    // -5001 would be cell -1 and is refused, so the uint16_t casts below cannot wrap.
    for (const ClipboardCell& c : clipboard.Cells) {
        for (int d : {c.DX, c.DY, c.DZ})
            if (BlueprintOrigin + d < 0 || BlueprintOrigin + d >= ShipCellLimit)
                return *why = "the clipboard reaches more than 5000 cells from its origin", 0;
    }
    // A folder that is already there is accepted. mkdir makes just the last part of the path, so a
    // missing parent fails here.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return *why = "cannot make the folder " + folder, 0;
    Ship ship{};
    if (!FreshShip(&ship)) return *why = "out of memory", 0;
    ship.Name = *name;
    // The whole clipboard as one batch: light and visibility are mended once at its end.
    BeginCellBatch(&ship);
    bool placed = true;
    for (const ClipboardCell& c : clipboard.Cells)
        placed &= ShipPutNoNetwork(BlockOfEdit(c.Block), static_cast<uint16_t>(BlueprintOrigin + c.DX),
                                   static_cast<uint16_t>(BlueprintOrigin + c.DY),
                                   static_cast<uint16_t>(BlueprintOrigin + c.DZ), &ship) != 0;
    // Ends the batch before the ship is serialised, also when a placement failed.
    EndCellBatch();
    std::vector<uint8_t> bytes;
    int done = 0;
    // The first step that fails gives the reason and ends the chain; done becomes nonzero only
    // through a successful write, and FreeShip follows on each of these paths.
    if (!placed)
        *why = "a block of the clipboard could not be placed";
    else if (!TightSerialize(&ship, &bytes))
        *why = "the name is too long";
    else if (!(done = TightWriteFile(ShipFilePath(folder, *name).c_str(), bytes)))
        *why = "could not write " + ShipFilePath(folder, *name) + " (the log says why)";
    FreeShip(&ship);
    return done;
}

int LoadBlueprint(const std::string& folder, const std::string& name, Clipboard* clipboard,
                  std::string* why) {
    std::string clean;
    // SaveBlueprint stores names sanitised, so a name that sanitising would change cannot be one
    // it wrote.
    if (!SanitiseShipName(name, &clean, why) || clean != name || !ShipFileExists(folder, name))
        return *why = "there is no blueprint named " + name, 0;
    Ship ship{};
    if (!FreshShip(&ship)) return *why = "out of memory", 0;
    TightLoadReport report{};
    const int loaded =
        QuorvaneShipLoadTight(&ship, ShipFilePath(folder, name).c_str(), TightLoadBlocks, 0, &report);
    int done = 0;
    if (!loaded || TightLoadDamaged(report)) {
        *why = "the blueprint " + name + " does not load cleanly (" + TightLoadDescribe(report) + ")";
    } else {
        // Filled apart and moved over at the end, so the caller's clipboard changes only after the
        // whole ship has been walked. Taking the origin off undoes the shift of saving: cell 5003
        // gives offset 3, cell 4998 gives -2.
        Clipboard read;
        read.Filled = true;
        ForEachOccupiedCell(&ship, [&read](const Chunk& chunk, int i, int x, int y, int z) {
            read.Cells.push_back(ClipboardCell{
                static_cast<int16_t>(x - BlueprintOrigin), static_cast<int16_t>(y - BlueprintOrigin),
                static_cast<int16_t>(z - BlueprintOrigin), EditBlockOf(chunk.Blocks[i])});
        });
        *clipboard = std::move(read);
        done = 1;
    }
    FreeShip(&ship);
    return done;
}

std::vector<ShipFileEntry> ListBlueprints(const std::string& folder) {
    return ListShipFiles(folder);
}

int TrashBlueprint(const std::string& folder, const std::string& name, std::string* where, std::string* why) {
    if (!TrashShipFile(folder, name, where, why)) {
        // The reason from TrashShipFile stands unless the file is missing.
        if (!ShipFileExists(folder, name)) *why = "there is no blueprint named " + name;
        return 0;
    }
    return 1;
}

void ClipboardSize(const Clipboard& clipboard, int size[3]) {
    // Without this the untouched starting limits below would be turned into a size.
    if (clipboard.Cells.empty()) {
        size[0] = size[1] = size[2] = 0;
        return;
    }
    int low[3] = {INT16_MAX, INT16_MAX, INT16_MAX}, high[3] = {INT16_MIN, INT16_MIN, INT16_MIN};
    for (const ClipboardCell& c : clipboard.Cells) {
        const int d[3] = {c.DX, c.DY, c.DZ};
        for (int a = 0; a < 3; a++) {
            low[a] = std::min(low[a], d[a]);
            high[a] = std::max(high[a], d[a]);
        }
    }
    // Both ends count: offsets from -2 to 3 are 6 cells.
    for (int a = 0; a < 3; a++)
        size[a] = high[a] - low[a] + 1;
}
