// The clipboard: blocks copied from a ship with their offsets from an origin (the selection's
// first corner), turned by quarter turns and mirrored about that origin with each block's
// orientation turned or mirrored with it. Depends on edit/edit and edit/orientation.
#pragma once

#include <cstdint>
#include <vector>

#include "edit/edit.h"

struct ClipboardCell {
    int16_t DX, DY, DZ;
    EditBlock Block;
};

struct Clipboard {
    std::vector<ClipboardCell> Cells;
    bool Filled = false; // a copy was made (it may hold no blocks)
};

// Quarter turns about an axis (0 x, 1 y, 2 z; negative turns the other way), right-handed:
// about y, offset (x, y, z) becomes (z, y, -x).
void RotateClipboard(int axis, int turns, Clipboard* clipboard);
// Mirrors the offsets along an axis (offset x becomes -x for axis 0) and every block's
// orientation as well as the 24 orientations allow.
void FlipClipboard(int axis, Clipboard* clipboard);
