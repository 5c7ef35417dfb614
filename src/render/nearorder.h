// The order of the near-block list: nearest first, blocks at equal distances in the order the
// walk listed them. The parse orders hundreds of thousands of blocks many times a second, so this
// is a radix sort of the distances' bits (three counting passes over 8-byte keys, a pass skipped
// where every key has the same digit, then one gather of the records), several times faster than
// a comparison sort of the 32-byte records, and stable. Each record carries its block's cell, so
// the far level of detail reads the cells in distance order without touching a graphic record.
// Runs on the parse thread (its scratch arrays are kept between calls, under ParseMutex like the
// rest of the parse). Depends on render/scene.
#pragma once

#include <cstdint>

#include "render/scene.h"

// A key that orders as the float does: ascending keys are ascending distances (negative zero
// before positive zero, which compare equal); a NaN goes to one end, by its sign bit.
uint32_t DistanceKey(float distance);

// Sorts the count entries of list nearest first; entries of equal distance keep their order.
// False, with the list left as it was, when the scratch arrays could not be allocated.
bool SortNearBlocks(NearBlock* list, uint32_t count);
