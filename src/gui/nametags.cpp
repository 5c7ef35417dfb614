// The other players' names; see nametags.h.
#include "gui/nametags.h"

#include <cmath>

#include "core/options.h"
#include "gui/text.h"
#include "player/network.h"
#include "player/player.h"
#include "render/matrices.h"
#include "render/players.h"
#include "render/window.h"

// The matrix is applied to the point's offset from the eye, so the eye's position must not be in
// the matrix as well. Dividing by clip[3] gives -1 to 1 across the window, and half the size turns
// that into pixels: 0.5 on a 1920 wide window is 480 right of centre.
bool ProjectToWindow(const float m[16], const float eye[3], const float point[3], int width, int height,
                     float* x, float* y) {
    const float p[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
    float clip[4];
    for (int r = 0; r < 4; r++)
        clip[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    // Written as a negation so that NaN is refused too; a point behind the eye would otherwise
    // land mirrored on the window.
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
    for (const ShownPlayer& player : OtherPlayersAt(GetTime())) {
        const float head[3] = {player.Position[0], player.Position[1] + NameHeight, player.Position[2]};
        float dx = head[0] - eye[0], dy = head[1] - eye[1], dz = head[2] - eye[2];
        // Compared squared, which spares a square root: 48 blocks is 2304.
        if (dx * dx + dy * dy + dz * dz > NameRange * NameRange) continue;
        float x = 0, y = 0;
        if (!ProjectToWindow(ProjectionModel, eye, head, width, height, &x, &y)) continue;
        // The window's edge is at half its width or height, so this keeps names centred up to half
        // a window outside it, whose text may still reach in.
        if (std::fabs(x) > static_cast<float>(width) || std::fabs(y) > static_cast<float>(height)) continue;
        RenderTextNew(player.Name.c_str(), x, y, WhiteText, 1, 24.0f);
    }
}
