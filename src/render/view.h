// The renderer's view of the player: the few things a scene parse or a frame reads of the player
// record (the eye, the look angles, the ship, the block preview's blocks and cells), copied into
// one small record at the start of each pass. The parse, the uploads and the frame read only this
// copy, never the player record that the movement, input and sound tasks change meanwhile; the
// task loop takes the copy under PlayerSpeedMutex. Depends on ship/world, player/player,
// edit/mirror and edit/editor (the selection box, the paste ghost's cells and the planes it is
// mirrored by).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "edit/clipboard.h"
#include "ship/world.h"

struct Player;

struct RenderView {
    float CameraX, CameraY, CameraZ; // the eye, in blocks relative to the ship ShipIndex
    float Pitch, Yaw;                // degrees
    uint16_t ShipIndex;              // the ship the camera is in, an index into SolarSystem.Ships
    uint8_t PreviewOff;              // 1 while the reticle is off: no block preview
    uint16_t ReticleCell[3];         // where the reticle block is drawn
    uint16_t PlaceCell[3];           // the empty cell a new block goes into; (0, 0, 0) means none
    Block HeldBlock;                 // previewed at PlaceCell when its Rotation is set
    Block GhostBlock;                // else previewed at ReticleCell
    uint8_t SelectionShown;          // 1 while both corners of the selection box are set
    uint16_t SelectionLow[3];        // the box's cells, inclusive
    uint16_t SelectionHigh[3];
    // In paste mode the clipboard's cells, drawn as a ghost with its origin at PlaceCell; null
    // otherwise.
    std::shared_ptr<const std::vector<ClipboardCell>> PasteCells;
    // The planes the paste ghost draws the mirrored copies by (none: no copies drawn).
    MirrorPlanes PasteMirror{};
};

// The view of a player record, with the player's selection box and paste ghost (PlayerEditor).
// In paste mode the held block's own preview is not drawn (its Rotation reads 0).
RenderView ViewOf(const Player& player);
