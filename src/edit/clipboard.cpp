// The clipboard; see clipboard.h.
#include "edit/clipboard.h"

#include "edit/orientation.h"

void RotateClipboard(int axis, int turns, Clipboard* clipboard) {
    // The remainder keeps the sign of turns, so 4 is added and it is taken again: -1 becomes 3
    // quarter turns.
    const int quarter = ((turns % 4) + 4) % 4;
    for (ClipboardCell& c : clipboard->Cells)
        for (int k = 0; k < quarter; k++) {
            int offset[3] = {c.DX, c.DY, c.DZ};
            TurnOffset(axis, offset);
            c.DX = static_cast<int16_t>(offset[0]);
            c.DY = static_cast<int16_t>(offset[1]);
            c.DZ = static_cast<int16_t>(offset[2]);
            TurnOrientation(axis, &c.Block.Rotation, &c.Block.Spin);
        }
}

void FlipClipboard(int axis, Clipboard* clipboard) {
    for (ClipboardCell& c : clipboard->Cells) {
        // Pointers to the cell's own offsets, so that axis picks the one negated in place; the
        // orientation is mirrored by the same axis.
        int16_t* offset[3] = {&c.DX, &c.DY, &c.DZ};
        *offset[axis] = static_cast<int16_t>(-*offset[axis]);
        MirrorOrientation(axis, c.Block.Component, &c.Block.Rotation, &c.Block.Spin);
    }
}
