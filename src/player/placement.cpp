// Oriented block placement; see placement.h.
#include "player/placement.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>

#include "core/util.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/put.h"
#include "ship/tables.h"

namespace {

// The six neighbours in the order the rules visit them: +x, -x, +y, -y, +z, -z. Neighbour i sets
// bit i of a direction mask.
constexpr int NeighbourOffsets[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Guards VariantState and VariantSeeded, which DrawThree uses from whichever thread places a
// block.
std::mutex VariantMutex;
dsfmt_t VariantState;
bool VariantSeeded = false;

// Three draws in (0, 1) from the placement's generator, seeded at first use.
void DrawThree(double out[3]) {
    // Held over the seeding and all three draws, so one block's values are consecutive numbers of
    // the sequence even when two threads draw at once.
    std::lock_guard<std::mutex> lock(VariantMutex);
    if (!VariantSeeded) {
        FastRandInit(&VariantState);
        VariantSeeded = true;
    }
    for (int k = 0; k < 3; k++)
        out[k] = FastRand(&VariantState);
}

// The coordinates are 64-bit and signed so that a neighbour at -1 or at ShipCellLimit can be
// tested as it is, before anything narrows it to uint16_t.
bool InShip(int64_t x, int64_t y, int64_t z) {
    return x >= 0 && y >= 0 && z >= 0 && x < ShipCellLimit && y < ShipCellLimit && z < ShipCellLimit;
}

// The whole record of an occupied cell inside the ship.
bool ReadCell(int64_t x, int64_t y, int64_t z, const Ship* ship, Block* out) {
    // The range test has to come before the casts below: -1 would turn into 65535 and ask for a
    // different cell. On false *out is left unwritten.
    if (!InShip(x, y, z)) return false;
    Block* block = nullptr;
    GraphicBlock* graphic = nullptr;
    if (!ReturnBlocks(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), &block,
                      &graphic, ship))
        return false;
    *out = *block;
    return true;
}

// A cell outside the ship also gives false, so a caller looking for free space has to test InShip
// as well.
bool Occupied(int64_t x, int64_t y, int64_t z, const Ship* ship) {
    Block ignored;
    return ReadCell(x, y, z, ship, &ignored);
}

// The component entry of a block the tables describe, else null: such a block is present but
// takes part in no rule.
const Component* Described(const Block& block) {
    return BlockDescribed(block) ? &ComponentsArray[block.Component] : nullptr;
}

// Indexes the table without a check, so the block must have passed Described first.
uint16_t IdOf(const Block& block) {
    return ComponentsArray[block.Component].id;
}

// A null entry matches no kind, so the result of Described can be passed straight in.
bool KindIs(const Component* c, const char* kind) {
    return c && std::strcmp(c->kind, kind) == 0;
}

// Sets the block's component to index when the tables describe it; otherwise it is left.
bool SetComponent(Block* block, int index) {
    // The index is taken as an int so that a step below 0 or above 65535 is refused here instead
    // of wrapping round to an unrelated component.
    if (index < 0 || index > UINT16_MAX || !ComponentDescribed(static_cast<uint16_t>(index))) return false;
    block->Component = static_cast<uint16_t>(index);
    return true;
}

// Steps through table entries, not ids. The rules below pass differences of ids (24 - id, say),
// which lands on the intended piece as long as a family's entries stand in the table in the order
// of their ids, without gaps. A refused step leaves the block as it was.
bool Advance(Block* block, int by) {
    return SetComponent(block, block->Component + by);
}

// Narrows without a check; the caller has already tested the cell with InShip.
int Put(const Block& block, int64_t x, int64_t y, int64_t z, Ship* ship) {
    return ShipPut(block, static_cast<int>(x), static_cast<int>(y), static_cast<int>(z), ship);
}

// Rotation that faces the support, the target cell; unchanged when the target is the cell itself.
uint8_t FaceTarget(uint8_t rotation, const uint16_t p[3], const uint16_t target[3]) {
    // The axes are tried in the order y, x, z, so when the target differs on several of them the
    // vertical one decides. For a cell (5, 5, 5) and a target (5, 4, 5) the result is 5.
    if (target[1] > p[1]) return 2;
    if (target[1] < p[1]) return 5;
    if (target[0] > p[0]) return 4;
    if (target[0] < p[0]) return 6;
    if (target[2] > p[2]) return 1;
    if (target[2] < p[2]) return 3;
    return rotation;
}

// A random variant among n and a random orientation.
void RandomVariant(Block* block, int n) {
    // The draws lie strictly between 0 and 1, so the truncated products give a step of 0 to n - 1,
    // a Rotation of 1 to 6 and a Spin of 0 to 3. With n = 8 and draws of 0.5 each: step 4,
    // Rotation 4, Spin 2. The step counts from the component passed in, which must therefore be
    // the first variant.
    double r[3];
    DrawThree(r);
    Advance(block, static_cast<int>(r[0] * n));
    block->Rotation = static_cast<uint8_t>(static_cast<int>(r[1] * 6) + 1) & 7u;
    block->Spin = static_cast<uint8_t>(static_cast<int>(r[2] * 4)) & 3u;
}

// ApplyCorner's orientations by the mask's x, y and z directions (0 none, 1 minus, 2 plus).
struct CornerForm {
    // Set exactly for the entries with a direction on two or three axes; fewer do not determine an
    // edge.
    bool valid;
    bool corner; // the piece one entry after the edge
    uint8_t rotation, spin;
};
// Two directions give an edge piece, three give a corner piece. The indices are in the order x, y,
// z, and ApplyCorner computes them from its mask.
constexpr CornerForm CornerForms[3][3][3] = {
    // x none
    {{{false}, {false}, {false}},
     {{false}, {true, false, 1, 3}, {true, false, 2, 1}},
     {{false}, {true, false, 1, 1}, {true, false, 3, 3}}},
    // x minus
    {{{false}, {true, false, 1, 2}, {true, false, 3, 0}},
     {{true, false, 2, 2}, {true, true, 3, 0}, {true, true, 6, 0}},
     {{true, false, 4, 1}, {true, true, 2, 2}, {true, true, 1, 2}}},
    // x plus
    {{{false}, {true, false, 1, 0}, {true, false, 3, 2}},
     {{true, false, 2, 0}, {true, true, 3, 1}, {true, true, 1, 0}},
     {{true, false, 5, 0}, {true, true, 2, 3}, {true, true, 1, 1}}},
};

// The connections a block found among its six neighbours.
struct Connections {
    // Each entry is 0 to 2, as an axis has two neighbours.
    int axis[3];   // connections on x, y and z
    int n;         // all connections
    int walls;     // airlock, door and plating neighbours (wires and pipes)
    uint8_t mask;  // the directions connected, bit i for neighbour i
    bool straight; // all connections on one axis, or none
};

// What distinguishes one connecting family from another; RecursivelyRotate does the rest. The rule
// member is the family's public function, through which the recursion enters a neighbour, and
// piece picks the variant once the connections are counted.
struct ConnectionFamily {
    uint16_t firstId;    // the family is the ids firstId to firstId + 9
    uint8_t rotation[6]; // Rotation towards a connected neighbour, by neighbour
    bool countsWalls;    // wires and pipes count wall neighbours
    int (*rule)(Block, uint16_t, uint16_t, uint16_t, int, Ship*);
    bool (*piece)(Block*, const Connections&, int depth); // false: the block is not placed again
};

// Chooses among ids 20 to 24: 24 beside four or more walls, one of 20 to 22 when unconnected or
// running straight through, 23 for a single connection, a bend or a branch. In the straight case
// the Rotation that RecursivelyRotate took from the neighbours stays; the other two cases reset it
// to 1.
bool WirePiece(Block* b, const Connections& k, int depth) {
    const int id = IdOf(*b);
    if (k.walls >= 4) {
        if (id >= 20 && id <= 23) Advance(b, 24 - id);
        b->Rotation = 1;
    } else if (k.straight && k.n != 1) {
        // A neighbour that is already straight keeps its variant when it is visited again; a new
        // draw is made for the block being placed, or for a 23 that has become straight, which
        // first goes back to 20.
        if (depth == 0 || id == 23) {
            if (id == 23) Advance(b, -3);
            Advance(b, rand() % 3);
        }
    } else {
        if (id >= 20 && id <= 22) Advance(b, 23 - id);
        b->Rotation = 1;
    }
    return true;
}

// Rotation and Spin of the pipe bend by the two connected directions.
void BendOrientation(Block* b, uint8_t mask) {
    struct Bend {
        uint8_t mask, rotation, spin;
    };
    // The twelve pairs of directions on different axes, as bits of the mask: 1 | 4 is +x with +y.
    // The masks are distinct, so at most one entry matches; for any other mask the block keeps its
    // orientation.
    static constexpr Bend bends[12] = {
        {1 | 4, 6, 3},  {1 | 8, 6, 1},  {1 | 16, 6, 0}, {1 | 32, 6, 2}, {2 | 4, 4, 1},  {2 | 8, 4, 3},
        {2 | 16, 4, 2}, {2 | 32, 4, 0}, {4 | 16, 3, 3}, {4 | 32, 1, 1}, {8 | 16, 2, 1}, {8 | 32, 2, 3},
    };
    for (const Bend& bend : bends)
        if (bend.mask == mask) {
            b->Rotation = bend.rotation & 7u;
            b->Spin = bend.spin & 3u;
        }
}

bool PipePiece(Block* b, const Connections& k, int) {
    const int id = IdOf(*b);
    // The false result makes RecursivelyRotate leave this block in its cell as it is and report
    // success.
    if (id == 44) return false;
    // The entry the pipe variants are counted from. Adding the block's own variantOffset makes the
    // choice independent of the variant it has now, so a pipe can be reshaped any number of times.
    const int base = b->Component + ComponentsArray[b->Component].variantOffset;
    bool shaped = false;
    if (k.walls >= 4) {
        SetComponent(b, base + 5);
    } else if (k.n < 2 && id != 42) {
        SetComponent(b, base + 2);
    } else if (k.n == 2 && k.straight) {
        // Drawn at every depth, so an existing straight pipe may change between the two variants
        // when something connects nearby, unlike a straight wire.
        SetComponent(b, base + rand() % 2);
        shaped = true;
    } else if (k.n == 2) {
        SetComponent(b, base + 6);
        BendOrientation(b, k.mask);
        shaped = true;
    }
    // Three connections leave room for at most three walls, so no branch above has changed the
    // component and its variantOffset is still the one base was computed from. With an offset of
    // zero or below the result is base + 3: for offset -2 the step is 3 - 2 = 1, and base is two
    // entries back.
    if (!shaped && k.n >= 3) {
        SetComponent(b, b->Component + 3 - std::abs(ComponentsArray[b->Component].variantOffset));
        b->Rotation = 1;
    }
    return true;
}

// Works in two steps. The first goes by the number of connections: with fewer than two a 310
// becomes 311 or 312, with two a 311 to 313 goes back to 310. The second goes by shape: anything
// not on one axis becomes 313. A 311 that gains a second connection at a right angle goes 311,
// 310, 313.
bool BonePiece(Block* b, const Connections& k, int) {
    int id = IdOf(*b);
    if (k.n < 2) {
        if (id != 311 && id != 312) {
            if (id == 313) Advance(b, -3);
            Advance(b, 1 + rand() % 2);
        }
    } else if (k.n == 2 && id >= 311 && id <= 313) {
        Advance(b, 310 - id);
    }
    // Read again because the first step may have changed the component.
    id = IdOf(*b);
    if (k.straight) {
        if (id == 313) Advance(b, -3);
    } else {
        if (id >= 310 && id <= 312) Advance(b, 313 - id);
        b->Rotation = 1;
    }
    return true;
}

// The same two steps as BonePiece with other ids: a new unconnected 340 becomes 341 to 343, two
// connections bring a higher id back to 340, and connections on more than one axis turn 340 to 343
// into 344. So a 342 with two connections in line ends as 340, and with two at a right angle as
// 344.
bool ArteryPiece(Block* b, const Connections& k, int) {
    int id = IdOf(*b);
    if (k.n < 2 && id != 342 && id != 343 && id != 344)
        Advance(b, 1 + rand() % 3);
    else if (k.n == 2 && id > 340)
        Advance(b, 340 - id);
    id = IdOf(*b);
    if (k.straight) {
        if (id == 344) Advance(b, -4);
    } else {
        if (id >= 340 && id <= 343) Advance(b, 344 - id);
        b->Rotation = 1;
    }
    return true;
}

// The frame the four connection rules share.
int RecursivelyRotate(const ConnectionFamily& family, Block b, uint16_t x, uint16_t y, uint16_t z, int depth,
                      Ship* ship) {
    // This limit is what ends the recursion. No visited cells are remembered, and a neighbour's
    // own neighbours include the cell the call came from, so without it two connected blocks would
    // call each other endlessly.
    if (depth > 3) return 0;
    // The new block goes in before the neighbours are looked at, because their recursive calls
    // read the ship and must find it there to connect to it. It is put again below in its final
    // form.
    if (depth == 0 && !ShipPut(b, x, y, z, ship)) return 0;
    Connections k{};
    for (int i = 0; i < 6; i++) {
        const int64_t nx = x + NeighbourOffsets[i][0], ny = y + NeighbourOffsets[i][1],
                      nz = z + NeighbourOffsets[i][2];
        Block neighbour;
        if (!ReadCell(nx, ny, nz, ship, &neighbour)) continue;
        const Component* c = Described(neighbour);
        if (!c) continue;
        if (c->id >= family.firstId && c->id <= family.firstId + 9) {
            // The neighbour is handed over as a copy; the nested call shapes it by its own
            // surroundings and writes it back into the ship itself.
            family.rule(neighbour, static_cast<uint16_t>(nx), static_cast<uint16_t>(ny),
                        static_cast<uint16_t>(nz), depth + 1, ship);
            // Overwritten by each connection, so the last one in the order +x to -z stands unless
            // piece replaces it. A pipe connected at +x and +z gets 6 and then 3, before PipePiece
            // turns it into a bend.
            b.Rotation = family.rotation[i] & 7u;
            k.axis[i / 2]++;
            k.mask |= static_cast<uint8_t>(1u << i);
        } else if (family.countsWalls &&
                   (KindIs(c, "airlock") || KindIs(c, "door") || KindIs(c, "plating"))) {
            k.walls++;
        }
    }
    k.n = k.axis[0] + k.axis[1] + k.axis[2];
    // True when at most one axis has connections, so none or a single one counts as straight too.
    // The piece functions have to look at n to tell these from a run through the cell.
    k.straight = (k.axis[0] == 0 || k.axis[1] == 0) && ((k.axis[0] == 0 && k.axis[1] == 0) || k.axis[2] == 0);
    // Seeded after the loop, since the nested calls seed the same generator for their own cells.
    // Cells with an equal coordinate sum, such as (1, 2, 3) and (3, 2, 1), get the same draws
    // within one second.
    srand(static_cast<unsigned>(x + y + z + std::time(nullptr)));
    if (!family.piece(&b, k, depth)) return 1;
    // Nested calls may have rewritten this cell while visiting it as a neighbour; this last put
    // replaces that with the form worked out here.
    return ShipPut(b, x, y, z, ship);
}

// Opposite neighbours share a Rotation for wires, whereas in the other three families each of the
// six directions has its own.
const ConnectionFamily Wires{20, {4, 4, 2, 2, 1, 1}, true, RecursivelyRotateWires, WirePiece};
const ConnectionFamily Pipes{40, {6, 4, 5, 2, 3, 1}, true, RecursivelyRotatePipe, PipePiece};
const ConnectionFamily Bones{310, {6, 4, 5, 2, 3, 1}, false, RecursivelyRotateBone, BonePiece};
// Within each axis the two values are swapped compared with pipes and bones: a neighbour at +x
// gives 4 here and 6 there.
const ConnectionFamily Arteries{340, {4, 6, 2, 5, 1, 3}, false, RecursivelyRotateArtery, ArteryPiece};

bool IdIn(uint16_t id, std::initializer_list<uint16_t> ids) {
    for (uint16_t i : ids)
        if (i == id) return true;
    return false;
}

} // namespace

// This and the three functions after it tie a family to the shared frame. The family tables point
// back to them, so a neighbour is always handled by the rule of the family it was matched against.
int RecursivelyRotateWires(Block block, uint16_t x, uint16_t y, uint16_t z, int depth, Ship* ship) {
    return RecursivelyRotate(Wires, block, x, y, z, depth, ship);
}

int RecursivelyRotatePipe(Block block, uint16_t x, uint16_t y, uint16_t z, int depth, Ship* ship) {
    return RecursivelyRotate(Pipes, block, x, y, z, depth, ship);
}

int RecursivelyRotateBone(Block block, uint16_t x, uint16_t y, uint16_t z, int depth, Ship* ship) {
    return RecursivelyRotate(Bones, block, x, y, z, depth, ship);
}

int RecursivelyRotateArtery(Block block, uint16_t x, uint16_t y, uint16_t z, int depth, Ship* ship) {
    return RecursivelyRotate(Arteries, block, x, y, z, depth, ship);
}

int FarRotation(Block block, const int32_t player[3], uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    const int64_t p[3] = {x, y, z};
    const int64_t dx = std::llabs(player[0] - p[0]), dy = std::llabs(player[1] - p[1]),
                  dz = std::llabs(player[2] - p[2]);
    // The x axis must be strictly the farthest to win; on a tie z beats x, and y beats both. For a
    // block at (10, 5, 5) and a player at (14, 6, 5) the distances are 4, 1 and 0, giving Rotation
    // 4. When the player is in the block's own cell no branch applies and the Rotation stays.
    if (dy < dx && dz < dx)
        block.Rotation = p[0] < player[0] ? 4 : 6;
    else if (dy < dz)
        block.Rotation = p[2] < player[2] ? 3 : 1;
    else if (p[1] < player[1])
        block.Rotation = 2;
    else if (p[1] > player[1])
        block.Rotation = 5;
    return ShipPut(block, x, y, z, ship);
}

int EdgeRotation(Block block, const int32_t player[3], uint16_t x, uint16_t y, uint16_t z, Ship* ship,
                 const uint16_t target[3]) {
    // The player's offset from the cell, signed: negative means the player is on the lower side of
    // that axis.
    const int64_t qx = player[0] - int64_t{x}, qy = player[1] - int64_t{y}, qz = player[2] - int64_t{z};
    bool found = false;
    for (int i = 0; i < 6; i++) {
        Block neighbour;
        if (!ReadCell(x + NeighbourOffsets[i][0], y + NeighbourOffsets[i][1], z + NeighbourOffsets[i][2],
                      ship, &neighbour))
            continue;
        // A neighbour of the same component settles the matter at once, whatever earlier
        // neighbours suggested, so a row of edge pieces keeps one Rotation. The Spin is not
        // copied.
        if (neighbour.Component == block.Component) {
            block.Rotation = neighbour.Rotation;
            return ShipPut(block, x, y, z, ship);
        }
        uint8_t rotation;
        // The neighbour's direction selects which two player offsets are compared. With a block at
        // +x and offsets qy = -2, qz = 3 the result is 4; with the block at -x instead it is 5. A
        // later neighbour overwrites the value.
        switch (i) {
        case 0:
            rotation = qy < qz ? (qy < 0 ? 4 : 1) : 2;
            break;
        case 1:
            rotation = qy < qz ? (qy < 0 ? 5 : 1) : (qz < 0 ? 3 : 2);
            break;
        case 2:
        case 3:
            rotation = qz < qx ? (qz < 0 ? 2 : 4) : (qx < 0 ? 5 : 1);
            break;
        case 4:
            rotation = qy < qx ? 4 : (qx < 0 ? 5 : 2);
            break;
        default:
            rotation = qy < qx ? (qy < 0 ? 5 : 4) : (qx < 0 ? 6 : 2);
            break;
        }
        block.Rotation = rotation;
        found = true;
    }
    if (!found) {
        const uint16_t p[3] = {x, y, z};
        block.Rotation = FaceTarget(block.Rotation, p, target) & 7u;
    }
    return ShipPut(block, x, y, z, ship);
}

int ApplyCorner(Block block, uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    uint8_t plating = 0, edges = 0, others = 0;
    for (int axis = 0; axis < 3; axis++) {
        for (int side = 0; side < 2; side++) {
            // The same numbering as NeighbourOffsets: even for the plus side, odd for the minus
            // side.
            const int i = 2 * axis + side;
            Block neighbour;
            if (!ReadCell(x + NeighbourOffsets[i][0], y + NeighbourOffsets[i][1], z + NeighbourOffsets[i][2],
                          ship, &neighbour))
                continue;
            const Component* c = Described(neighbour);
            const uint8_t bit = static_cast<uint8_t>(1u << i);
            if (KindIs(c, "plating"))
                plating |= bit;
            else if (KindIs(c, "platingedg"))
                edges |= bit;
            else if (!KindIs(c, "platingcor"))
                others |= bit;
            // The first occupied side of an axis, plus before minus, ends the search on that axis.
            // Each mask therefore holds at most one direction per axis, and two set bits mean two
            // different axes, which is what CornerForms needs.
            break;
        }
    }
    uint8_t mask;
    // Plating is preferred alone, then plating joined by other blocks, then plating joined by
    // edges; the first set with two directions wins. Plating at +x with a single edge at -y
    // reaches none of these and goes on to the search for a nearby edge.
    if (std::popcount(plating) >= 2)
        mask = plating;
    else if (std::popcount(static_cast<uint8_t>(plating | others)) >= 2)
        mask = plating | others;
    else if (std::popcount(edges) >= 2)
        mask = plating | edges;
    else {
        // Looks through the 26 surrounding cells, diagonals included, from the plus side to the
        // minus side, and takes Rotation and Spin from the first edge found. The held component
        // itself stays.
        for (int dx = 1; dx >= -1; dx--)
            for (int dy = 1; dy >= -1; dy--)
                for (int dz = 1; dz >= -1; dz--) {
                    if (dx == 0 && dy == 0 && dz == 0) continue;
                    Block near;
                    if (!ReadCell(x + dx, y + dy, z + dz, ship, &near)) continue;
                    if (!KindIs(Described(near), "platingedg")) continue;
                    block.Rotation = near.Rotation;
                    block.Spin = near.Spin;
                    return ShipPut(block, x, y, z, ship);
                }
        RandomVariant(&block, 8);
        return ShipPut(block, x, y, z, ship);
    }
    // Each axis: 0 no direction, 1 minus, 2 plus.
    int direction[3];
    // Bit 2 * axis is the plus side and the next bit the minus side. Plating at +x and another
    // block at +y give mask 1 | 4 = 5, directions {2, 2, 0} and so the edge form with Rotation 5
    // and Spin 0.
    for (int axis = 0; axis < 3; axis++)
        direction[axis] = (mask >> (2 * axis)) & 1 ? 2 : (mask >> (2 * axis + 1)) & 1 ? 1 : 0;
    const CornerForm& form = CornerForms[direction[0]][direction[1]][direction[2]];
    if (form.valid) {
        if (form.corner) Advance(&block, 1);
        block.Rotation = form.rotation & 7u;
        block.Spin = form.spin & 3u;
    }
    return ShipPut(block, x, y, z, ship);
}

int PlaceMultiBlockObject(Block block, int sizeX, int sizeY, int sizeZ, uint16_t x, uint16_t y, uint16_t z,
                          Ship* ship) {
    // All cells and then all components are checked before the first put, so a refused object
    // leaves the ship unchanged. The counters are signed because cy has to reach -1 to end the
    // loop when y is 0.
    for (int64_t cx = x; cx < x + sizeX; cx++)
        for (int64_t cy = y + sizeY - 1; cy >= y; cy--)
            for (int64_t cz = z; cz < z + sizeZ; cz++)
                if (!InShip(cx, cy, cz) || Occupied(cx, cy, cz, ship)) return 0;
    // Every part must be a component of the tables.
    for (int part = 0; part < sizeX * sizeY * sizeZ; part++)
        if (block.Component + part > UINT16_MAX ||
            !ComponentDescribed(static_cast<uint16_t>(block.Component + part)))
            return 0;
    // Every part gets this Rotation, whatever the held block had.
    block.Rotation = 3;
    for (int64_t cx = x; cx < x + sizeX; cx++)
        for (int64_t cy = y + sizeY - 1; cy >= y; cy--)
            for (int64_t cz = z; cz < z + sizeZ; cz++) {
                Put(block, cx, cy, cz, ship);
                // The parts run along z first, then down y, then along x, and the table entries
                // must follow that order. A 2 x 2 x 1 object at (10, 5, 7) starting with component
                // C puts C at (10, 6, 7), C + 1 at (10, 5, 7), C + 2 at (11, 6, 7) and C + 3 at
                // (11, 5, 7).
                block.Component++;
            }
    return 1;
}

uint8_t AdvancedShipPut(Block held, float playerX, float playerY, float playerZ, uint16_t x, uint16_t y,
                        uint16_t z, Ship* ship, const uint16_t target[3]) {
    if (!ship) return 0;
    // When the target is the place cell itself there is no aimed face to go by, and the automatic
    // rules use the player's position instead.
    const bool same = x == target[0] && y == target[1] && z == target[2];
    bool automatic = false;
    // Automatic style is remembered in the flag, because from here on the block carries Rotation 1
    // and can no longer be told from a manual one.
    if (held.Rotation == 0) {
        held.Rotation = 1;
        automatic = true;
    }
    if (!InShip(x, y, z) || Occupied(x, y, z, ship)) return 0;
    // Has to precede IdOf, which indexes the component table unchecked.
    if (!Described(held)) return 0;
    const int32_t player[3] = {GraphicsToArray(playerX), GraphicsToArray(playerY), GraphicsToArray(playerZ)};
    const uint16_t p[3] = {x, y, z};
    const uint16_t id = IdOf(held);
    int placed;
    if (id == 2) {
        placed = ShipPut(held, x, y, z, ship);
    } else if (id == 20) {
        // Connection rules run in manual style too; the held Rotation survives just where the rule
        // finds no connection and does not reset it.
        placed = RecursivelyRotateWires(held, x, y, z, 0, ship);
    } else if (ComponentStartsObject(id)) {
        const ObjectSize size = ComponentObjectSize(id);
        placed = PlaceMultiBlockObject(held, size.X, size.Y, size.Z, x, y, z, ship);
    } else if (id == 40) {
        placed = RecursivelyRotatePipe(held, x, y, z, 0, ship);
    } else if (IdIn(id, {70, 80, 83, 94, 240, 250, 270, 360, 362, 450, 550, 551, 600, 601})) {
        if (!automatic)
            placed = ShipPut(held, x, y, z, ship);
        else if (same)
            placed = FarRotation(held, player, x, y, z, ship);
        else
            placed = EdgeRotation(held, player, x, y, z, ship, target);
    } else if (id == 200 || IdIn(id, {320, 370}) || id == 420 || id == 3520) {
        // The second argument is the number of consecutive variants starting at the held
        // component. A manually chosen Rotation is replaced as well.
        RandomVariant(&held, id == 200 ? 12 : id == 420 ? 4 : id == 3520 ? 5 : 3);
        placed = ShipPut(held, x, y, z, ship);
    } else if (IdIn(id, {251, 261, 510, 520, 530, 560, 570, 580, 610, 620, 630})) {
        placed = automatic ? ApplyCorner(held, x, y, z, ship) : ShipPut(held, x, y, z, ship);
    } else if (id == 310) {
        placed = RecursivelyRotateBone(held, x, y, z, 0, ship);
    } else if (id == 340) {
        placed = RecursivelyRotateArtery(held, x, y, z, 0, ship);
    } else if (!automatic) {
        placed = ShipPut(held, x, y, z, ship);
    } else if (same) {
        placed = FarRotation(held, player, x, y, z, ship);
    } else {
        held.Rotation = FaceTarget(held.Rotation, p, target) & 7u;
        placed = ShipPut(held, x, y, z, ship);
    }
    return placed ? 1 : 0;
}

// Repeats the id choices of AdvancedShipPut, so a rule added or moved there may need the same
// change here.
bool PlacementFollowsNeighbours(Block held) {
    // Automatic style (Rotation 0) is placed as Rotation 1, as AdvancedShipPut does.
    const bool automatic = held.Rotation == 0;
    if (automatic) held.Rotation = 1;
    if (!Described(held)) return false;
    const uint16_t id = IdOf(held);
    // These rules apply in both styles, while the plating ids below depend on the automatic one.
    if (id == 20 || id == 40 || id == 310 || id == 340 || ComponentStartsObject(id)) return true;
    return automatic && IdIn(id, {251, 261, 510, 520, 530, 560, 570, 580, 610, 620, 630});
}

PlaceSoundFamily ChooseBlockPlaceSound(uint16_t material) {
    // Checked first because the material indexes MaterialsArray on the next line.
    if (!MaterialDescribed(material)) return PlaceSoundFamily{0, 0, 0.0f, nullptr};
    const char* sound = MaterialsArray[material].soundClass;
    // Compares the text exactly, so a class matches on its full, case-sensitive name.
    auto is = [sound](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (std::strcmp(sound, name) == 0) return true;
        return false;
    };
    if (is({"soft", "organic"})) return PlaceSoundFamily{17, 22, 0.4f, "Ran out of SoftPlace sounds"};
    if (is({"medium", "plastic"})) return PlaceSoundFamily{23, 28, 0.5f, "Ran out of MediumPlace sounds"};
    if (is({"hard", "ceramic", "stone", "crystal"}))
        return PlaceSoundFamily{29, 34, 0.6f, "Ran out of HardPlace sounds"};
    if (is({"metal", "magnetic", "tech"}))
        return PlaceSoundFamily{35, 44, 0.6f, "Ran out of MetalPlace sounds"};
    return PlaceSoundFamily{0, 0, 0.0f, nullptr};
}
