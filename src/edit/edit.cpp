// Edits: recording, applying, describing and encoding; see edit.h.
#include "edit/edit.h"

#include "core/log.h"
#include "ship/put.h"

namespace {

// Each coordinate gets its own 16 bits, so two different cells can't share a key: (1, 2, 0) gives
// 1 + 2 * 65536 = 131073.
uint64_t CellKey(uint16_t x, uint16_t y, uint16_t z) {
    return static_cast<uint64_t>(x) | static_cast<uint64_t>(y) << 16 | static_cast<uint64_t>(z) << 32;
}

// The observer of a recording: the first record seen of each cell is its Before.
void ObserveCell(void* context, const Ship* ship, uint16_t x, uint16_t y, uint16_t z, const Block& before) {
    // The context is the recording that BeginEditRecording registered; changes to other ships are
    // ignored.
    auto* recording = static_cast<EditRecording*>(context);
    if (ship != recording->ship) return;
    // The index maps a cell to its position in Cells, so the size is taken before the push below.
    // A later change to the same cell finds its entry and leaves Before alone. After stays empty
    // until EndEditRecording fills it.
    const auto [entry, added] = recording->index.try_emplace(CellKey(x, y, z), recording->edit.Cells.size());
    if (!added) return;
    recording->edit.Cells.push_back(EditCell{x, y, z, EditBlockOf(before), EditBlock{}});
}

// Makes one cell hold the block.
int PutCell(uint16_t x, uint16_t y, uint16_t z, const EditBlock& want, Ship* ship) {
    // A cell that already matches counts as done, so an empty cell wanted empty never reaches the
    // delete call.
    if (ReadEditBlock(x, y, z, ship) == want) return 1;
    if (!want.Present) return ShipDelNoNetwork(x, y, z, ship) ? 1 : Error("Could not empty an edited cell");
    return ShipPutNoNetwork(BlockOfEdit(want), x, y, z, ship);
}

// Low byte first, whatever the machine's byte order: 0x1234 is written as 34 12.
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v & 0xFF));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

// The field order and the seven bytes must stay in step with GetBlock and EncodedBlockBytes.
void PutBlock(std::vector<uint8_t>* out, const EditBlock& b) {
    PutU16(out, b.Material);
    PutU16(out, b.Component);
    out->push_back(b.Rotation);
    out->push_back(b.Spin);
    out->push_back(b.Present);
}

uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool GetBlock(const uint8_t* p, EditBlock* b) {
    *b = EditBlock{GetU16(p), GetU16(p + 2), p[4], p[5], p[6]};
    // Rotation has three bits and Spin two, the same ranges BlockOfEdit masks to.
    if (b->Rotation > 7 || b->Spin > 3 || b->Present > 1) return false;
    // An absent block must have every other field zero, so that it compares equal to the empty
    // block ReadEditBlock returns.
    return b->Present || *b == EditBlock{};
}

// A block is 2 + 2 + 1 + 1 + 1 bytes; a cell is three 2-byte coordinates and two blocks, 20 bytes.
constexpr size_t EncodedBlockBytes = 7, EncodedCellBytes = 6 + 2 * EncodedBlockBytes;

} // namespace

EditBlock EditBlockOf(const Block& block) {
    // Whatever fields an empty cell still holds are dropped, so all empty cells compare equal. Any
    // other kind is recorded only as present, and BlockOfEdit brings it back as intact.
    if (block.Kind == KindEmpty) return EditBlock{};
    return EditBlock{block.Material, block.Component, static_cast<uint8_t>(block.Rotation),
                     static_cast<uint8_t>(block.Spin), 1};
}

Block BlockOfEdit(const EditBlock& block) {
    Block b{};
    if (!block.Present) return b;
    b.Kind = KindIntact;
    b.Material = block.Material;
    b.Component = block.Component;
    b.Rotation = block.Rotation & 7u;
    b.Spin = block.Spin & 3u;
    return b;
}

// A cell outside the ship's limits and one where ShipGet finds nothing both read as empty.
EditBlock ReadEditBlock(uint16_t x, uint16_t y, uint16_t z, const Ship* ship) {
    Block b{};
    if (x >= ShipCellLimit || y >= ShipCellLimit || z >= ShipCellLimit) return EditBlock{};
    if (ShipGet(&b, x, y, z, ship) != ShipGetFound) return EditBlock{};
    return EditBlockOf(b);
}

// The observer keeps this pointer, so the recording must stay alive and in place until
// EndEditRecording.
void BeginEditRecording(Ship* ship, EditRecording* recording) {
    recording->ship = ship;
    recording->index.clear();
    recording->edit.Cells.clear();
    SetCellChangeObserver(ObserveCell, recording);
}

Edit EndEditRecording(EditRecording* recording) {
    SetCellChangeObserver(nullptr, nullptr);
    Edit edit;
    edit.Cells.reserve(recording->edit.Cells.size());
    for (EditCell& cell : recording->edit.Cells) {
        // After comes from the ship as it is now, so many changes to one cell become one entry,
        // and a block placed and then removed again leaves none.
        cell.After = ReadEditBlock(cell.X, cell.Y, cell.Z, recording->ship);
        if (!(cell.After == cell.Before)) edit.Cells.push_back(cell);
    }
    recording->edit.Cells.clear();
    recording->index.clear();
    return edit;
}

// Undoing walks the cells last to first and puts back Before. The first failure stops the loop,
// and cells already written stay written. An empty edit succeeds.
int ApplyEdit(const Edit& edit, bool forward, Ship* ship) {
    const size_t n = edit.Cells.size();
    BeginCellBatch(ship);
    int ok = 1;
    for (size_t k = 0; k < n && ok; k++) {
        const EditCell& c = edit.Cells[forward ? k : n - 1 - k];
        ok = PutCell(c.X, c.Y, c.Z, forward ? c.After : c.Before, ship);
    }
    // Reached after a failure too, so the batch is always closed.
    EndCellBatch();
    return ok;
}

// Expects Before and After to differ in each cell, as EndEditRecording ensures: a cell with no
// block before counts as placed without a look at After.
EditCounts CountEdit(const Edit& edit) {
    EditCounts counts{0, 0, 0};
    for (const EditCell& c : edit.Cells) {
        if (!c.Before.Present)
            counts.Placed++;
        else if (!c.After.Present)
            counts.Removed++;
        else
            counts.Changed++;
    }
    return counts;
}

std::string DescribeEdit(const Edit& edit) {
    const EditCounts counts = CountEdit(edit);
    std::string text;
    // Zero counts are skipped, so 3 placed and 1 removed reads "placed 3 blocks, removed 1 block".
    auto part = [&text](size_t n, const char* verb) {
        if (n == 0) return;
        if (!text.empty()) text += ", ";
        text += std::string(verb) + " " + std::to_string(n) + (n == 1 ? " block" : " blocks");
    };
    part(counts.Placed, "placed");
    part(counts.Removed, "removed");
    part(counts.Changed, "changed");
    return text.empty() ? "changed nothing" : text;
}

// Counts capacity, not size, since reserved but unused cells take memory too.
size_t EditBytes(const Edit& edit) {
    return sizeof(Edit) + edit.Cells.capacity() * sizeof(EditCell);
}

// A 4-byte cell count, low byte first, then 20 bytes per cell: two cells make 44 bytes.
std::vector<uint8_t> EncodeEdit(const Edit& edit) {
    std::vector<uint8_t> out;
    out.reserve(4 + edit.Cells.size() * EncodedCellBytes);
    const uint32_t n = static_cast<uint32_t>(edit.Cells.size());
    for (int k = 0; k < 4; k++)
        out.push_back(static_cast<uint8_t>(n >> (8 * k)));
    for (const EditCell& c : edit.Cells) {
        PutU16(&out, c.X);
        PutU16(&out, c.Y);
        PutU16(&out, c.Z);
        PutBlock(&out, c.Before);
        PutBlock(&out, c.After);
    }
    return out;
}

int DecodeEdit(const uint8_t* bytes, size_t size, Edit* out) {
    if (size < 4) return Error("Edit too short");
    // Widened before shifting, because a high byte of 128 or more shifted by 24 would not fit an
    // int.
    const uint64_t n = static_cast<uint64_t>(bytes[0]) | static_cast<uint64_t>(bytes[1]) << 8 |
                       static_cast<uint64_t>(bytes[2]) << 16 | static_cast<uint64_t>(bytes[3]) << 24;
    // Checked before the resize, so a false count can't cause a large allocation: 44 bytes must
    // announce (44 - 4) / 20 = 2 cells.
    if ((size - 4) % EncodedCellBytes != 0 || (size - 4) / EncodedCellBytes != n)
        return Error("Edit length does not match its cell count");
    // Decoded into a local edit, so the caller's is untouched when a later cell is refused.
    Edit edit;
    edit.Cells.resize(n);
    const uint8_t* p = bytes + 4;
    for (EditCell& c : edit.Cells) {
        c.X = GetU16(p);
        c.Y = GetU16(p + 2);
        c.Z = GetU16(p + 4);
        if (c.X >= ShipCellLimit || c.Y >= ShipCellLimit || c.Z >= ShipCellLimit)
            return Error("Edit cell outside the ship");
        if (!GetBlock(p + 6, &c.Before) || !GetBlock(p + 6 + EncodedBlockBytes, &c.After))
            return Error("Edit block out of range");
        p += EncodedCellBytes;
    }
    *out = std::move(edit);
    return 1;
}
