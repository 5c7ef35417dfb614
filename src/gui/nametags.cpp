// The other players' names; see nametags.h.
#include "gui/nametags.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/locks.h"
#include "core/options.h"
#include "gui/text.h"
#include "player/network.h"
#include "player/player.h"
#include "render/matrices.h"
#include "render/players.h"
#include "render/window.h"
#include "ship/raycast.h"
#include "ship/visibility.h"
#include "ship/world.h"

namespace {

// The cell of a point, or false when it lies outside the ship's cells.
bool CellOf(const float point[3], uint16_t cell[3]) {
    for (int axis = 0; axis < 3; axis++) {
        const float v = std::floor(point[axis]);
        // Written as a negated range test so that a NaN coordinate is refused too; past this line
        // the value is at least 0 and below ShipCellLimit, so the cast below cannot wrap.
        if (!(v >= 0.0f && v < static_cast<float>(ShipCellLimit))) return false;
        cell[axis] = static_cast<uint16_t>(v);
    }
    return true;
}

} // namespace

bool SightLineClear(const Ship* ship, const float eye[3], const float point[3]) {
    uint16_t from[3], to[3];
    if (!ship || !CellOf(eye, from) || !CellOf(point, to)) return true;
    // Eye and point share a cell, and the eye's own cell never blocks, so no ray is set up.
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2]) return true;
    // The new ray is handed over here: BlockRayClear frees it, and takes a null one as clear.
    return BlockRayClear(BlockRaycastPointToPointSetup(from[0], from[1], from[2], to[0], to[1], to[2]), ship);
}

bool BlockRayClear(Ray* ray, const Ship* ship) {
    if (!ray) return true;
    bool clear = true;
    for (;;) {
        const int result = BlockRaycast(ray, ship);
        if (result == RayEndCell || result == RayBudgetUsed) break;
        // Any other result is just a step of the walk, so the loop asks for the next one.
        if (result != RayBlock) continue;
        const uint16_t x = static_cast<uint16_t>(ray->Point[0]), y = static_cast<uint16_t>(ray->Point[1]),
                       z = static_cast<uint16_t>(ray->Point[2]);
        if (CellHidesView(x, y, z, ship)) {
            clear = false;
            break;
        }
    }
    // Every way out of the loop breaks to here rather than returning, so the ray is freed exactly
    // once.
    free(ray);
    return clear;
}

bool ProjectToWindow(const float m[16], const float eye[3], const float point[3], int width, int height,
                     float* x, float* y) {
    // The matrix is applied to the offset from the eye, so it must not hold the eye's translation
    // itself.
    const float p[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
    float clip[4];
    for (int r = 0; r < 4; r++)
        clip[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    // Refuses points behind or almost at the eye, and NaN, before the division; *x and *y are then
    // left unwritten.
    if (!(clip[3] > 1e-4f)) return false;
    *x = clip[0] / clip[3] * static_cast<float>(width) / 2;
    *y = clip[1] / clip[3] * static_cast<float>(height) / 2;
    return std::isfinite(*x) && std::isfinite(*y);
}

void DrawPlayerNames() {
    if (!NetworkShowsServerShip()) return;
    const Being& being = CurrentPlayer.Being;
    const float eye[3] = {being.ShipRelX, being.ShipRelY, being.ShipRelZ};
    const int width = QuorvaneOptions.ScreenWidth, height = QuorvaneOptions.ScreenHeight;
    const std::vector<ShownPlayer> players = OtherPlayersAt(GetTime());
    std::vector<bool> inSight(players.size(), false);
    {
        // The lock covers only the sight tests, which read the ship; the text is drawn after its
        // release, from the results in inSight.
        std::shared_lock<std::shared_mutex> tree(ShipSwapMutex);
        const Ship* ship = PlayerShip();
        for (size_t i = 0; i < players.size(); i++) {
            const float* at = players[i].Position;
            const float head[3] = {at[0], at[1] + NameHeight, at[2]};
            const float dx = head[0] - eye[0], dy = head[1] - eye[1], dz = head[2] - eye[2];
            // Compares squares (48 blocks gives 2304) and tests distance first, so a far player
            // costs no ray.
            inSight[i] = dx * dx + dy * dy + dz * dz <= NameRange * NameRange && SightLineClear(ship, eye, head);
        }
    }
    for (size_t i = 0; i < players.size(); i++) {
        if (!inSight[i]) continue;
        const ShownPlayer& player = players[i];
        const float head[3] = {player.Position[0], player.Position[1] + NameHeight, player.Position[2]};
        float x = 0, y = 0;
        if (!ProjectToWindow(ProjectionModel, eye, head, width, height, &x, &y)) continue;
        // The window's edge lies at half the width, so in a 1920 pixel window names centred up to
        // 960 pixels beyond it are still drawn and can reach into view.
        if (std::fabs(x) > static_cast<float>(width) || std::fabs(y) > static_cast<float>(height)) continue;
        RenderTextNew(player.Name.c_str(), x, y, WhiteText, 1, 24.0f);
    }
}
