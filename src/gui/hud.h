// The HUD over the 3D view in game mode: the chat line being typed with its blinking cursor, the
// current ship's file name, the tutorial box, the frame rate and the voxel budget (with DebugInfo),
// and while the suit is worn the tool lamps, the crosshair, three panels that slide out and back
// in whenever the material, the component or the rotation of the block in hand changes, and the
// frame around them.
// A held block that the catalogues do not describe is named "Unknown".
// Depends on core/options, render/window (the clock), render/budget (the debug line),
// data/materials, data/components, ship/tables, ship/world, player/player, gui/chat (the chat
// line), gui/toolkit and gui/tutorial.
#pragma once

#include <cstdint>

#include "render/redraw.h"

struct Player;

// Panel positions at and below which a panel is out of sight, and their speeds per frame.
inline constexpr int16_t NamePanelHidden = -251;
inline constexpr int8_t RotationPanelHidden = -101;
inline constexpr int16_t MaterialPanelSpeed = 25, ComponentPanelSpeed = 24;
inline constexpr int8_t RotationPanelSpeed = 10;

// Empties the panels: out of sight, so that they slide in with the first block in hand.
void ClearHudPanels();
// Draws the HUD for the player (called by the render pass in game mode).
void DrawHUD(Player player);
// Adds to the hasher everything DrawHUD would show for this player at clock time now (the very
// text lines it draws, the F2 line, the tutorial, the hotbar, the panels, the other players'
// names); true while the HUD moves by itself (a name or rotation panel sliding), when every frame
// is to be drawn.
bool AddHudSignature(SignatureHasher* hasher, const Player& player, double now);
// One frame of the panels' movement for the player's block in hand (none while the HUD is hidden).
void UpdateHudPanels(const Player& player);
// The style of the rotation icon for a rotation 0..6; 0 for 7 (no icon).
uint8_t RotationIconStyle(uint8_t rotation);
