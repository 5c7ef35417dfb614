// The block in hand as the player sees it outside the ship: the HUD's hotbar (nine slots along
// the bottom, the current one framed, each slot's block drawn small in its material's colour)
// and the selection screens' preview panel (the held block turning slowly, its material's colour
// swatch, name, density and opacity). Depends on core/options, core/util, data/materials,
// data/components, player/player, player/hotbar, ship/tables, render/window (the clock),
// render/blockmodel and gui/toolkit.
#pragma once

struct Player;

// Where the hotbar's slots lie, in design units: slot i (0..8) is centred at
// (HotbarSlotX(i), HotbarSlotY), HotbarSlotSize wide and high.
inline constexpr int HotbarSlotSize = 84, HotbarSlotPitch = 94, HotbarSlotY = -482;
constexpr int HotbarSlotX(int slot) {
    return (slot - 4) * HotbarSlotPitch;
}
// The preview panel's model and swatch centres and sizes, in design units (inside the selection
// screens' right-hand panel).
inline constexpr int PreviewModelX = 560, PreviewModelY = 150, PreviewModelSize = 420;
inline constexpr int SwatchX = 560, SwatchY = -95, SwatchWidth = 320, SwatchHeight = 56;

// Draws the hotbar of the player's held block and PlayerHotbar (the current slot shows the
// held block itself, so a change shows at once).
void DrawHotbar(const Player& player);
// Draws the preview panel of the held block over an open selection screen.
void DrawBlockPreviewPanel(const Player& player);
