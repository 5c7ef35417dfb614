// The renderer's view of the player; see view.h.
#include "render/view.h"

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
    view.PreviewOff = (reticle.ReticleFlags & ReticleOffBit) ? 1 : 0;
    for (int axis = 0; axis < 3; axis++) {
        view.ReticleCell[axis] = reticle.DrawCell[axis];
        view.PlaceCell[axis] = reticle.PlaceCell[axis];
    }
    view.HeldBlock = player.HeldBlock;
    view.GhostBlock = reticle.GhostBlock;
    return view;
}
