// Hand placement and removal with symmetry; see mirrorput.h.
#include "player/mirrorput.h"

#include "data/components.h"
#include "edit/orientation.h"
#include "player/placement.h"
#include "ship/put.h"
#include "ship/tables.h"

namespace {

// Asks the callback about each cell of the box and stops at the first hit; without a callback the
// player blocks nothing. PlaceCopy range-checks both ends of the box first, so no negative
// coordinate reaches the casts.
bool InPlayer(const HandAction& action, const int64_t low[3], const int64_t size[3]) {
    if (!action.CellInPlayer) return false;
    for (int64_t x = low[0]; x < low[0] + size[0]; x++)
        for (int64_t y = low[1]; y < low[1] + size[1]; y++)
            for (int64_t z = low[2]; z < low[2] + size[2]; z++) {
                const uint16_t cell[3] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                          static_cast<uint16_t>(z)};
                if (action.CellInPlayer(cell)) return true;
            }
    return false;
}

// Takes 64 bits so that an image below 0 is seen as negative here instead of wrapping into a
// valid-looking cell number.
bool InShip(int64_t c) {
    return c >= 0 && c < ShipCellLimit;
}

// Places one copy of the original at an image; true when it went in.
bool PlaceCopy(const HandAction& action, const MirrorPlanes& planes, const MirrorImage& image,
               const Block& placed, bool followsNeighbours, const ObjectSize* object, Ship* ship) {
    // The copy's first cell: for an object the image of its box's far corner on a mirrored axis.
    int64_t start[3], size[3] = {1, 1, 1};
    if (object) {
        size[0] = object->X;
        size[1] = object->Y;
        size[2] = object->Z;
    }
    for (int a = 0; a < 3; a++) {
        start[a] = action.Cell[a];
        // Mirroring reverses the order of cells, so the far end becomes the lowest. If an axis
        // maps c to 30 - c, an object 3 long at 10..12 lands on 18..20 and starts at the image of
        // 12, not of 10.
        if (image.Axes >> a & 1u) start[a] = MirrorCoordinate(planes.Axis[a], action.Cell[a] + size[a] - 1);
        if (!InShip(start[a]) || !InShip(start[a] + size[a] - 1)) return false;
    }
    const uint16_t cell[3] = {static_cast<uint16_t>(start[0]), static_cast<uint16_t>(start[1]),
                              static_cast<uint16_t>(start[2])};
    if (ShipTest(cell[0], cell[1], cell[2], ship) || InPlayer(action, start, size)) return false;
    Block held = action.Held;
    // A held block with Rotation 0 is passed on as it is, Spin included; any other orientation is
    // mirrored before placing. The masks keep Rotation within 0..7 and Spin within 0..3.
    if (held.Rotation != 0) {
        uint8_t r = static_cast<uint8_t>(held.Rotation), s = static_cast<uint8_t>(held.Spin);
        MirrorOrientationAxes(image.Axes, held.Component, &r, &s);
        held.Rotation = r & 7u;
        held.Spin = s & 3u;
    }
    float player[3];
    uint16_t target[3];
    for (int a = 0; a < 3; a++) {
        player[a] = action.Player[a];
        int64_t t = action.Target[a];
        if (image.Axes >> a & 1u) {
            // The player and the target are reflected along with the cell, so a placement rule
            // that looks at them sees the mirrored scene.
            player[a] = MirrorPosition(planes.Axis[a], player[a]);
            t = MirrorCoordinate(planes.Axis[a], t);
        }
        // A support outside the ship is no support: the copy faces its own cell.
        target[a] = InShip(t) ? static_cast<uint16_t>(t) : cell[a];
    }
    if (!AdvancedShipPut(held, player[0], player[1], player[2], cell[0], cell[1], cell[2], ship, target))
        return false;
    // Such a block took its shape from the cells around the copy, so overwriting it with the
    // original's mirrored orientation would undo that.
    if (followsNeighbours) return true;
    // The rule chose by face, position or chance: the copy is the original's mirror image.
    Block copy{};
    // The copy already went in, so it counts as placed even when it cannot be read back for the
    // correction below.
    if (ShipGet(&copy, cell[0], cell[1], cell[2], ship) != ShipGetFound) return true;
    // Only Component, Rotation and Spin are replaced; the other fields stay as the placement left
    // them. The orientation comes from the block the original became, not from the held one.
    copy.Component = placed.Component;
    uint8_t r = static_cast<uint8_t>(placed.Rotation), s = static_cast<uint8_t>(placed.Spin);
    MirrorOrientationAxes(image.Axes, placed.Component, &r, &s);
    copy.Rotation = r & 7u;
    copy.Spin = s & 3u;
    ShipPut(copy, cell[0], cell[1], cell[2], ship);
    return true;
}

} // namespace

// The result speaks for the original alone: 0 if it could not be placed or removed, and then no
// image is touched; 1 once it succeeded, however many copies were skipped.
int MirroredHandAction(const HandAction& action, const MirrorPlanes& planes, Ship* ship,
                       MirrorOutcome* outcome) {
    MirrorOutcome done;
    // Written before the first return, so the caller reads default counts rather than stale ones
    // after a failure.
    if (outcome) *outcome = done;
    if (!ship) return 0;
    const uint16_t* c = action.Cell;
    MirrorImage images[MirrorImageLimit];
    int outside = 0;
    const int n = MirrorImagesOf(planes, c, images, &outside);
    done.Skipped = outside;
    if (!action.Place) {
        if (!ShipTest(c[0], c[1], c[2], ship) || !ShipDel(c[0], c[1], c[2], ship)) return 0;
        // Image 0 is the action's own cell, handled above, so the copies start at 1. With n = 4,
        // none outside and one of the three images empty, Copies ends at 2 and Skipped at 1.
        for (int k = 1; k < n; k++) {
            const uint16_t* m = images[k].Cell;
            if (ShipTest(m[0], m[1], m[2], ship) && ShipDel(m[0], m[1], m[2], ship))
                done.Copies++;
            else
                done.Skipped++;
        }
        if (outcome) *outcome = done;
        return 1;
    }
    if (action.CellInPlayer && action.CellInPlayer(c)) return 0;
    if (!AdvancedShipPut(action.Held, action.Player[0], action.Player[1], action.Player[2], c[0], c[1], c[2],
                         ship, action.Target))
        return 0;
    Block placed{};
    // Read back because placing may have changed the component or orientation, and the copies must
    // match what is really there.
    if (ShipGet(&placed, c[0], c[1], c[2], ship) != ShipGetFound) return 1;
    const bool follows = PlacementFollowsNeighbours(action.Held);
    ObjectSize size{};
    // ComponentDescribed has to come first: it guards the index into ComponentsArray.
    const bool object = ComponentDescribed(action.Held.Component) &&
                        ComponentStartsObject(ComponentsArray[action.Held.Component].id);
    if (object) size = ComponentObjectSize(ComponentsArray[action.Held.Component].id);
    for (int k = 1; k < n; k++) {
        if (PlaceCopy(action, planes, images[k], placed, follows, object ? &size : nullptr, ship))
            done.Copies++;
        else
            done.Skipped++;
    }
    if (outcome) *outcome = done;
    return 1;
}

// A failure replaces the text in note, while a success appends to it, for example "; 1 mirrored
// copy; 2 mirror images skipped" and the reason. note must not be null; planes given in the action
// take precedence over the ship's own.
int HandActionWithSymmetry(const HandAction& action, Ship* ship, std::string* note) {
    MirrorOutcome outcome;
    const int ok =
        MirroredHandAction(action, action.Planes ? *action.Planes : ShipMirrorPlanes(ship), ship, &outcome);
    if (!ok) {
        *note = action.Place
                    ? "; the block could not be placed there (occupied, in the player, or not a block "
                      "the tables describe)"
                    : "; there is no block to remove there";
        return 0;
    }
    if (outcome.Copies)
        *note += "; " + std::to_string(outcome.Copies) +
                 (outcome.Copies == 1 ? " mirrored copy" : " mirrored copies");
    if (outcome.Skipped)
        *note += "; " + std::to_string(outcome.Skipped) +
                 (outcome.Skipped == 1 ? " mirror image skipped" : " mirror images skipped") +
                 (action.Place ? " (occupied, outside the ship or in the player)"
                               : " (empty or outside the ship)");
    return 1;
}
