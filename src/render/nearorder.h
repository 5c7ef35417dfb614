// The order of the near-block list: nearest first, blocks at equal distances in the order the
// walk listed them. The parse orders hundreds of thousands of blocks many times a second, so this
// is a radix sort of the distances' bits (three counting passes over 8-byte keys, a pass skipped
// where every key has the same digit, then one gather of the records), several times faster than
// a comparison sort of the 24-byte records, and stable. The sort also puts each block's cell, as
// the walk worked it out, in its place (read from its graphic record after the sort, in distance
// order, every record would be a cache miss of its own). Runs on the parse thread (its scratch
// arrays are kept between calls, under ParseMutex like the rest of the parse).
// Depends on render/scene and ship/world.
#pragma once

#include <cstdint>

#include "render/scene.h"

// A key that orders as the float does: ascending keys are ascending distances (negative zero
// before positive zero, which compare equal); a NaN goes to one end, by its sign bit.
uint32_t DistanceKey(float distance);

// A cell packed into one number: x in bits 0-15, y in 16-31, z in 32-47.
inline uint64_t PackCell(uint16_t x, uint16_t y, uint16_t z) {
    return static_cast<uint64_t>(x) | static_cast<uint64_t>(y) << 16 | static_cast<uint64_t>(z) << 32;
}
inline uint16_t CellCoordinate(uint64_t packed, int axis) {
    return static_cast<uint16_t>(packed >> (16 * axis));
}
// The packed cell of a near block's graphic record.
uint64_t NearBlockCell(const NearBlock& nb);

// Sorts the count entries of list nearest first; entries of equal distance keep their order.
// With listed (the entries' packed cells in the list's order) and cells (room for count) given,
// cells[i] is the cell of the i-th entry once sorted. False, with the list and cells left as they
// were, when the scratch arrays could not be allocated.
bool SortNearBlocks(NearBlock* list, uint32_t count, const uint64_t* listed = nullptr,
                    uint64_t* cells = nullptr);
