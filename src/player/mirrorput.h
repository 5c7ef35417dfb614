// Hand placement and removal with symmetry: the block the player places or removes, and a copy of
// the change in every image of its cell under the ship's mirror planes (edit/mirror). Each copy is
// a hand placement at its cell through AdvancedShipPut, with the aimed block and the player's
// position mirrored too, so wires, pipes and edges connect on both sides; where the rule reads
// only the aimed face, the player's position or chance, the copy then takes the original's block
// with its orientation mirrored (MirrorOrientationAxes). An object of several blocks is copied as
// the mirror image of its box, each part unturned. A copy whose cell is occupied, outside the ship
// or in the player is skipped; the original still goes in. The caller records the whole as one
// edit (RecordEdit or a building command). Headless: shiptool runs /place and /remove with it.
// Depends on ship/world, ship/put, ship/tables, edit/mirror, edit/orientation, edit/commands and
// player/placement.
#pragma once

#include <string>

#include "edit/commands.h"
#include "edit/mirror.h"
#include "ship/world.h"

// What the copies of one hand action did.
struct MirrorOutcome {
    int Copies = 0;  // copies placed or removed
    int Skipped = 0; // images whose copy could not be made (occupied, outside, in the player)
};

// Places (action.Place) or removes the block at action.Cell and its copies under the planes. 1
// when the block itself was placed or removed; 0 when it could not be (no copy is made then).
int MirroredHandAction(const HandAction& action, const MirrorPlanes& planes, Ship* ship,
                       MirrorOutcome* outcome = nullptr);
// The same with the action's planes (the ship's own when it has none), as CommandContext's Hand:
// the copies are told in *note ("; 1 mirrored copy"), and a failure's reason too.
int HandActionWithSymmetry(const HandAction& action, Ship* ship, std::string* note);
