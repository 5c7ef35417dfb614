// The reticle and block picking; see reticle.h.
#include "player/reticle.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "core/locks.h"
#include "core/options.h"
#include "core/util.h"
#include "data/components.h"
#include "player/collision.h"
#include "player/movement.h"
#include "ship/raycast.h"
#include "ship/tables.h"

namespace {

// Reach of the aim, in blocks.
constexpr float ReticleReach = 12.0f;

void SetCell(uint16_t cell[3], const int32_t value[3]) {
    for (int axis = 0; axis < 3; axis++)
        cell[axis] = static_cast<uint16_t>(value[axis]);
}

void CopyBlock(Block* out, int32_t x, int32_t y, int32_t z, const Ship* ship) {
    ShipGet(out, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), ship);
}

// The look direction: the negative of the forward thrust vector.
void LookDirection(const Being& b, float out[3]) {
    MovementDirection(MoveForwardKey, b, out);
    for (int axis = 0; axis < 3; axis++)
        out[axis] = -out[axis];
}

// Inside a block: a voxel ray over one block along the look direction. 1 when it met a solid
// voxel of the player's own cell, -2 when the cell's chunk is missing, -1 when it met nothing
// (or no ray could be made).
int CastInsideOwnCell(const float p[3], const float look[3], const Ship* ship) {
    Ray* ray =
        VoxelRaycastPointToPointSetup(p[0], p[1], p[2], p[0] - look[0], p[1] - look[1], p[2] - look[2]);
    if (!ray) return RayBudgetUsed;
    int result;
    while ((result = VoxelRaycast(ray, ship)) == RayEmpty) {
    }
    free(ray);
    return result;
}

// The face crossed by the step from q to h on one axis (0 x, 1 y, 2 z).
uint8_t CrossedFace(int axis, float q, float h) {
    static constexpr uint8_t faces[3][2] = {{4, 6}, {2, 5}, {1, 3}}; // [axis][q < h]
    return faces[axis][q < h ? 1 : 0];
}

uint8_t UpdateReticle(struct Reticle* reticle, const Player& player, const Ship* ship) {
    if (!ship || !TreeLoad(ship->MegaChunks)) {
        ChangeFlags(&reticle->ReticleFlags, 0, ReticleOffBit);
        return 0;
    }
    reticle->GhostBlock.Component = ReticleTarget;
    const Being& b = player.Being;
    const float p[3] = {b.ShipRelX, b.ShipRelY, b.ShipRelZ};
    const int32_t own[3] = {GraphicsToArray(p[0]), GraphicsToArray(p[1]), GraphicsToArray(p[2])};
    float look[3];
    LookDirection(b, look);

    bool found = false;
    if (PlayerCellOccupied(own[0], own[1], own[2], ship)) {
        const int inside = CastInsideOwnCell(p, look, ship);
        if (inside == RaySolid) {
            CopyBlock(&reticle->TargetBlock, own[0], own[1], own[2], ship);
            SetCell(reticle->DrawCell, own);
            SetCell(reticle->Target, own);
            reticle->GhostBlock.Component = ReticleNoFront;
            std::memset(reticle->PlaceCell, 0, sizeof reticle->PlaceCell);
            found = true;
        } else if (inside == RayUnallocated) {
            found = true;
        }
    }

    if (!found) {
        Ray* ray = BlockRaycastPointToPointSetupMiniStep(p[0], p[1], p[2], p[0] + ReticleReach * look[0],
                                                         p[1] + ReticleReach * look[1],
                                                         p[2] + ReticleReach * look[2]);
        if (!ray) return 1;
        float q[3];
        int result;
        do {
            std::memcpy(q, ray->Point, sizeof q);
            result = BlockRaycast(ray, ship);
        } while (result == RayNoBlock || result == RayEndCell);
        if (result == RayBudgetUsed) {
            free(ray);
            reticle->GhostBlock.Component = ReticleNothing;
            ChangeFlags(&reticle->ReticleFlags, ReticleModeMask, 1u | ReticleOffBit | BlockedBit);
            return 0;
        }
        const float h[3] = {ray->Point[0], ray->Point[1], ray->Point[2]};
        free(ray);
        const int32_t cell[3] = {GraphicsToArray(h[0]), GraphicsToArray(h[1]), GraphicsToArray(h[2])};
        CopyBlock(&reticle->TargetBlock, cell[0], cell[1], cell[2], ship);
        SetCell(reticle->DrawCell, cell);
        SetCell(reticle->Target, cell);
        SetCell(reticle->PlaceCell, cell);
        bool front = false;
        const bool fromCellCorner = static_cast<float>(own[0]) == q[0] &&
                                    static_cast<float>(own[1]) == q[1] && static_cast<float>(own[2]) == q[2];
        if (!fromCellCorner) {
            for (int axis : {0, 2, 1}) {
                if (q[axis] == h[axis]) continue;
                int32_t candidate[3] = {cell[0], cell[1], cell[2]};
                candidate[axis] = GraphicsToArray(q[axis]);
                // A cell outside the ship cannot take a block.
                if (candidate[axis] < 0 || candidate[axis] >= ShipCellLimit) continue;
                if (PlayerCellOccupied(candidate[0], candidate[1], candidate[2], ship)) continue;
                // A block never goes into the player: the front is crossed out.
                if (PlayerBodyInCell(p, candidate)) break;
                reticle->PlaceCell[axis] = static_cast<uint16_t>(candidate[axis]);
                reticle->GhostBlock.Rotation = CrossedFace(axis, q[axis], h[axis]) & 7u;
                front = true;
                break;
            }
        }
        if (!front) {
            reticle->GhostBlock.Component = ReticleNoFront;
            std::memset(reticle->PlaceCell, 0, sizeof reticle->PlaceCell);
            ChangeFlags(&reticle->ReticleFlags, 0, ReticleOffBit | BlockedBit);
        }
    }

    // The other threads change TooFast, HudHidden and GuiOpen meanwhile: the shown and blocked
    // bits are worked out from the word they are written into.
    std::atomic_ref<uint16_t> word(reticle->ReticleFlags);
    uint16_t flags = word.load(std::memory_order_relaxed), updated;
    do {
        const bool tooFast = flags & TooFastBit;
        const bool shown =
            !tooFast && !(flags & HudHiddenBit) && !(flags & GuiOpenBit) && QuorvaneOptions.ShowReticle;
        updated = static_cast<uint16_t>(flags & ~(ReticleOffBit | BlockedBit));
        if (!shown) updated |= ReticleOffBit;
        if (tooFast) updated |= BlockedBit;
    } while (!word.compare_exchange_weak(flags, updated, std::memory_order_relaxed));
    return 1;
}

} // namespace

uint8_t UpdateReticleLocation(struct Reticle* reticle, Player player, const Ship* ship) {
    std::shared_lock<std::shared_mutex> tree(ShipSwapMutex);
    return UpdateReticle(reticle, player, ship);
}

uint8_t BlockPick(Block* held, uint16_t x, uint16_t y, uint16_t z, const Ship* ship) {
    if (x >= ShipCellLimit || y >= ShipCellLimit || z >= ShipCellLimit) {
        ReportOutOfBounds(x, y, z, "Block get attempt outside bounds");
        return PickOutOfBounds;
    }
    if (!ship) return PickNoSuperChunks;
    Block target{};
    uint8_t code;
    {
        std::shared_lock<std::shared_mutex> tree(ShipSwapMutex);
        code = ShipGet(&target, x, y, z, ship);
    }
    if (code != ShipGetFound) return code;
    if (!MaterialDescribed(target.Material) || !ComponentDescribed(target.Component)) return PickNothing;
    const int base = target.Component + ComponentsArray[target.Component].variantOffset;
    if (base < 0 || base > UINT16_MAX || !ComponentDescribed(static_cast<uint16_t>(base))) return PickNothing;
    if (std::strcmp(ComponentsArray[base].kind, "debug") == 0) return PickNothing;
    held->Material = target.Material;
    held->Component = static_cast<uint16_t>(base);
    held->Kind = KindIntact;
    held->Temperature = 800;
    return PickDone;
}
