// The renderer's view of the player; see view.h.
#include "render/view.h"

#include <algorithm>
#include <atomic>

#include "edit/editor.h"
#include "edit/mirror.h"
#include "player/player.h"

RenderView ViewOf(const Player& player) {
    const Being& being = player.Being;
    const Reticle& reticle = player.Reticle;
    RenderView view{};
    view.CameraX = being.ShipRelX;
    view.CameraY = being.ShipRelY;
    view.CameraZ = being.ShipRelZ;
    view.Pitch = being.Pitch;
    view.Yaw = being.Yaw;
    view.ShipIndex = being.ShipIndex;
    // The movement, sound and render threads change the flag word atomically; read it the same way.
    const uint16_t flags = std::atomic_ref<uint16_t>(const_cast<uint16_t&>(reticle.ReticleFlags))
                               .load(std::memory_order_relaxed);
    view.PreviewOff = (flags & ReticleOffBit) ? 1 : 0;
    for (int axis = 0; axis < 3; axis++) {
        view.ReticleCell[axis] = reticle.DrawCell[axis];
        view.PlaceCell[axis] = reticle.PlaceCell[axis];
    }
    view.HeldBlock = player.HeldBlock;
    view.GhostBlock = reticle.GhostBlock;
    const SelectionBox box = ShownSelection(&PlayerEditor);
    view.SelectionShown = box.Set[0] && box.Set[1];
    for (int axis = 0; axis < 3; axis++) {
        view.SelectionLow[axis] = std::min(box.Corner[0][axis], box.Corner[1][axis]);
        view.SelectionHigh[axis] = std::max(box.Corner[0][axis], box.Corner[1][axis]);
    }
    view.PasteCells = ShownPasteCells(&PlayerEditor);
    if (view.PasteCells) view.HeldBlock.Rotation = 0;
    // A paste is mirrored by the player's planes (the shown ship's; on a server the player's own
    // there), and the ghost shows those copies too, where the paste will put them.
    if (view.PasteCells)
        if (const Ship* ship = PlayerShip()) view.PasteMirror = ShownMirrorPlanes(ship);
    return view;
}
