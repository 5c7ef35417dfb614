// Oriented block placement: when the player places the held block, the component's id selects a
// rule that chooses the variant and orientation from the blocks around the new cell, the aimed
// face and the player's position. Wires, pipes, bones and arteries connect to their neighbours
// and turn them too; plating edges and corners follow the plating around them; some components
// are objects of several blocks; some take a random variant and orientation. Every block goes
// into the ship through ShipPut. Also the choice of the placing sound by the block's material.
//
// A held block with Rotation 0 is in automatic style: the rules choose its orientation. A held
// block with Rotation 1 to 6 (manual style, turned with the wheel) keeps its orientation wherever
// a rule is automatic only. Blocks and neighbours whose material or component the loaded tables
// do not describe take part in no rule: such a neighbour is present but counts as nothing, and
// such a held block is not placed.
//
// Random variants and orientations come from one generator state, seeded once at first use, so
// blocks placed within the same second differ; the connection rules reseed the C library
// generator per cell as they always have.
// Depends on core/util, data/components, data/materials, ship/world, ship/put and ship/tables.
#pragma once

#include <cstdint>

#include "ship/world.h"

// Places the held block (or the object it starts) into the place cell (x, y, z) of the ship.
// player is the player's ship-relative position, target the reticle's target cell. 1 when placed;
// 0 when the place cell is occupied or outside the ship, the held block is not described by the
// tables, or an object's space is not free.
uint8_t AdvancedShipPut(Block held, float playerX, float playerY, float playerZ, uint16_t x, uint16_t y,
                        uint16_t z, Ship* ship, const uint16_t target[3]);

// Whether AdvancedShipPut's rule for the held block reads the blocks around the cell (the wire,
// pipe, bone and artery connections, plating corners in automatic style and objects of several
// blocks) rather than only the aimed face, the player's position or chance: for such a rule a
// mirrored copy keeps what the rule chose at its own cell. False for a block the tables do not
// describe.
bool PlacementFollowsNeighbours(Block held);

// The rules AdvancedShipPut dispatches to; each ends by placing and returns ShipPut's result.
// player is the player's cell (the truncated ship-relative position).

// Turns the block towards the player along the axis on which the player is farthest away.
int FarRotation(Block block, const int32_t player[3], uint16_t x, uint16_t y, uint16_t z, Ship* ship);
// Edge pieces follow their neighbours: the orientation of a neighbour of the same component, or
// one chosen by the last neighbour found and the player's side; with no neighbour the block faces
// the target cell.
int EdgeRotation(Block block, const int32_t player[3], uint16_t x, uint16_t y, uint16_t z, Ship* ship,
                 const uint16_t target[3]);
// Plating edges and corners: the plating (or other blocks, or edges) beside the cell choose the
// edge or the corner piece and its orientation; otherwise a nearby edge's orientation, otherwise a
// random form of the eight.
int ApplyCorner(Block block, uint16_t x, uint16_t y, uint16_t z, Ship* ship);
// An object of sizeX x sizeY x sizeZ blocks whose parts are consecutive components, from (x, y, z)
// along +x, down from the top layer, along +z. 0 when any of its cells is taken (nothing is
// placed), else 1.
int PlaceMultiBlockObject(Block block, int sizeX, int sizeY, int sizeZ, uint16_t x, uint16_t y, uint16_t z,
                          Ship* ship);

// The connection rules. depth 0 is the block being placed; its connected neighbours are turned
// recursively up to depth 3, and a call deeper than that returns 0 at once.
int RecursivelyRotateWires(Block block, uint16_t x, uint16_t y, uint16_t z, int depth, Ship* ship);
int RecursivelyRotatePipe(Block block, uint16_t x, uint16_t y, uint16_t z, int depth, Ship* ship);
int RecursivelyRotateBone(Block block, uint16_t x, uint16_t y, uint16_t z, int depth, Ship* ship);
int RecursivelyRotateArtery(Block block, uint16_t x, uint16_t y, uint16_t z, int depth, Ship* ship);

// A family of placing sounds: the sound slots FirstSlot to LastSlot are tried in order with the
// given gain until one starts; Message is warned when none does. FirstSlot 0: no sound.
struct PlaceSoundFamily {
    uint8_t FirstSlot;
    uint8_t LastSlot;
    float Gain;
    const char* Message;
};

// The placing-sound family of a material (by its soundClass); none for a material the tables do
// not describe or whose class has no family.
PlaceSoundFamily ChooseBlockPlaceSound(uint16_t material);
