// Edits: every change a player makes to a ship is one edit, a plain value listing the cells it
// changed with each cell's block before and after (what a save holds of a block: material,
// component, rotation and spin, or nothing). An edit is recorded by watching the cells that the
// full placement and removal change (so the neighbours the connection rules turn and every part
// of an object are in it), and applied forwards or backwards through ShipPutNoNetwork and
// ShipDelNoNetwork only, so lighting, visibility, counters and caches follow. Edits encode to
// bytes and decode with every length and value checked, for the network and for measuring.
// Depends on ship/world, ship/put, ship/tables and core/log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ship/world.h"

// A cell's block as a save holds it; Present 0 is an empty cell (the other fields then 0).
struct EditBlock {
    uint16_t Material;
    uint16_t Component;
    uint8_t Rotation;
    uint8_t Spin;
    uint8_t Present;
    bool operator==(const EditBlock&) const = default;
};

struct EditCell {
    uint16_t X, Y, Z;
    EditBlock Before, After;
};

struct Edit {
    std::vector<EditCell> Cells; // in the order the cells were first changed
};

// The edit block of a ship's record (an empty or absent record is not Present).
EditBlock EditBlockOf(const Block& block);
// The intact ship record of an edit block.
Block BlockOfEdit(const EditBlock& block);
// The edit block of a cell of the ship now.
EditBlock ReadEditBlock(uint16_t x, uint16_t y, uint16_t z, const Ship* ship);

// Records the cells changed on this thread between BeginEditRecording and EndEditRecording.
// Recordings do not nest; the recording must outlive the recorded work.
struct EditRecording {
    Ship* ship = nullptr;
    std::unordered_map<uint64_t, size_t> index; // cell -> entry of edit.Cells
    Edit edit;
};
void BeginEditRecording(Ship* ship, EditRecording* recording);
// Ends the recording: every cell's After is read from the ship, and cells that ended as they
// began are dropped. Returns the edit.
Edit EndEditRecording(EditRecording* recording);

// Applies an edit: forwards puts every After in order, backwards every Before in reverse order,
// each through ShipPutNoNetwork or ShipDelNoNetwork (cells already as wanted are left), with the
// lighting batched (so a light that a full light list had no room for comes back). 1 done;
// 0 when a placement failed (its error reported; the cells before it were changed).
int ApplyEdit(const Edit& edit, bool forward, Ship* ship);

// Blocks placed (empty before), removed (empty after) and changed (present both times).
struct EditCounts {
    size_t Placed, Removed, Changed;
};
EditCounts CountEdit(const Edit& edit);
// What an edit did, e.g. "placed 3 blocks" or "placed 1 block, changed 2 blocks".
std::string DescribeEdit(const Edit& edit);
// The memory an edit holds, in bytes.
size_t EditBytes(const Edit& edit);

// Encoding: a 32-bit little-endian cell count, then per cell x, y, z (16 bits each) and the two
// blocks (material and component 16 bits, rotation, spin and presence 8 bits each).
std::vector<uint8_t> EncodeEdit(const Edit& edit);
// Decodes bytes made by EncodeEdit. 0 with the error when the length does not match the count,
// a coordinate is outside the ship, or a block is out of range (rotation 0..6, spin 0..3,
// presence 0 or 1, an empty block all zero).
int DecodeEdit(const uint8_t* bytes, size_t size, Edit* out);
