// The HUD; see hud.h.
#include "gui/hud.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/options.h"
#include "core/util.h"
#include "data/components.h"
#include "data/materials.h"
#include "gui/blockview.h"
#include "gui/chat.h"
#include "gui/toolkit.h"
#include "gui/tutorial.h"
#include "player/editing.h"
#include "player/player.h"
#include "render/budget.h"
#include "render/window.h"
#include "ship/tables.h"
#include "ship/world.h"

namespace {

// Moves one name panel a frame on: out when the name changes or there is no block, back in with
// the new name once out of sight.
void SlideNamePanel(HudPanel* panel, int16_t speed, bool block, const char* name) {
    // A panel rests fully out at Position 0 and counts as out of sight at -251 or below. Speed is
    // non-zero while it travels or waits out of sight, and 0 only at rest, so the two fields
    // together are the whole state.
    const bool hidden = panel->Position <= NamePanelHidden;
    // While the panel moves, the name is not compared. A change during a slide is noticed only
    // once the panel has come to rest, and a slide out always finishes before the next slide in.
    if (panel->Speed != 0) {
        if (!hidden) {
            panel->Position = static_cast<int16_t>(panel->Position + panel->Speed);
            if (panel->Position >= 0) panel->Position = 0, panel->Speed = 0;
        } else if (block) {
            // With speed 25, a panel that left from 0 stops at -275. This step brings it to -250,
            // just past the hidden limit, so the next call takes the moving branch; ten more steps
            // reach 0.
            panel->Speed = speed;
            // The panel owns its Name, so the old copy is freed before the new one is stored. This
            // happens only out of sight, so the text never changes in view.
            free(panel->Name);
            panel->Name = strdup2(name);
            panel->Position = static_cast<int16_t>(panel->Position + panel->Speed);
        }
        return;
    }
    // Reached only at rest. The null test must come before strcmp. Only the speed is set here; the
    // first step out is taken on the next call.
    if (!block || !panel->Name || std::strcmp(panel->Name, name) != 0)
        panel->Speed = static_cast<int16_t>(-speed);
}

// Works as SlideNamePanel does, but in int8_t. Sliding out from 0 in steps of 10 ends at -110,
// which still fits; a larger speed or a deeper hidden position must not pass -128.
void SlideRotationPanel(HudRotationPanel* panel, bool block, uint8_t rotation, uint8_t spin) {
    const bool hidden = panel->Position <= RotationPanelHidden;
    if (panel->Speed != 0) {
        if (!hidden) {
            panel->Position = static_cast<int8_t>(panel->Position + panel->Speed);
            if (panel->Position >= 0) panel->Position = 0, panel->Speed = 0;
        } else if (block) {
            panel->Speed = RotationPanelSpeed;
            panel->Rotation = rotation;
            panel->Spin = spin;
            panel->Position = static_cast<int8_t>(panel->Position + panel->Speed);
        }
        return;
    }
    // With rotation 0 the spin is ignored, since DrawHUD prints no spin for it. Going from spin 1
    // to 2 at rotation 3 slides the panel out; at rotation 0 it does not.
    if (!block || panel->Rotation != rotation || (rotation != 0 && panel->Spin != spin))
        panel->Speed = static_cast<int8_t>(-RotationPanelSpeed);
}

void DrawStyle(uint8_t style, const char* text, uint8_t anchor, float x, float y, float tilt = 0) {
    const ButtonStyle& st = QuorvaneGui.Styles[style];
    CreateButton(NoButton, st.Width, st.Height, style, text, anchor, x, y, st.TextOffset, tilt);
}

} // namespace

void ClearHudPanels() {
    QuorvaneGuiRecord& gui = QuorvaneGui;
    for (HudPanel* panel : {&gui.MaterialPanel, &gui.ComponentPanel}) {
        free(panel->Name);
        panel->Name = nullptr;
        panel->Position = NamePanelHidden;
        // Any non-zero speed works here: together with the hidden position it makes the next
        // update with a block start the slide in. A speed of 0 would be taken for a panel at rest.
        panel->Speed = -1;
    }
    gui.RotationPanel = HudRotationPanel{RotationPanelHidden, -1, 0};
}

uint8_t RotationIconStyle(uint8_t rotation) {
    using namespace GuiStyle;
    static const uint8_t styles[7] = {RotationAuto, RotationBack, RotationDown, RotationFront,
                                      RotationLeft, RotationUp,   RotationRight};
    return rotation < 7 ? styles[rotation] : 0;
}

void UpdateHudPanels(const Player& player) {
    QuorvaneGuiRecord& gui = QuorvaneGui;
    const bool hidden = player.Reticle.ReticleFlags & HudHiddenBit;
    const Block& held = player.HeldBlock;
    // A hidden HUD counts as an empty hand, so the panels slide out instead of vanishing.
    const bool block = !hidden && held.Kind != KindEmpty;
    const char* material = "Unknown";
    const char* component = "Unknown";
    // The fallback also covers a described entry without a name, so SlideNamePanel, which passes
    // the name to strcmp, never gets null.
    if (MaterialDescribed(held.Material) && MaterialsArray[held.Material].name)
        material = MaterialsArray[held.Material].name;
    if (ComponentDescribed(held.Component) && ComponentsArray[held.Component].name)
        component = ComponentsArray[held.Component].name;
    SlideNamePanel(&gui.MaterialPanel, MaterialPanelSpeed, block, material);
    SlideNamePanel(&gui.ComponentPanel, ComponentPanelSpeed, block, component);
    // The mask keeps the spin in 0 to 3, so a stored 5 counts as 1 and the angle printed later is
    // at most 270.
    SlideRotationPanel(&gui.RotationPanel, block, held.Rotation, held.Spin & 3);
}

void DrawHUD(Player player) {
    const Options& o = QuorvaneOptions;
    QuorvaneGuiRecord& gui = QuorvaneGui;
    if (!o.ShowHud) return;

    // The chat line is shared with the movement task: blink and copy it under its lock.
    // Both lines sit just above the hotbar along the bottom.
    char chat[TextInputSize];
    if (TextInputDisplay(GetTime(), chat)) DrawStyle(GuiStyle::ClearText, chat, 2, 0, -410);
    // The answer of the last building command or edit key, above the chat line for a while.
    std::string message;
    if (CurrentEditMessage(GetTime(), &message)) DrawStyle(GuiStyle::ClearText, message.c_str(), 2, 0, -350);
    // An index past the end of the list means there is no ship to name, and the line is left out.
    if (player.Being.ShipIndex < SolarSystem.Ships.size())
        DrawStyle(GuiStyle::ClearText, SolarSystem.Ships[player.Being.ShipIndex].FileName.c_str(), 2, -860, 500);
    if (o.FineJetsOn) DrawStyle(GuiStyle::ClearText, "FINE", 2, -860, 450);
    // The active mirror planes of the player's ship.
    const std::string mirror = MirrorPlanesHudText();
    if (!mirror.empty()) DrawStyle(GuiStyle::ClearText, mirror.c_str(), 2, -860, 400);
    // Paste mode's mark with the clipboard's size.
    const std::string paste = PasteModeHudText();
    if (!paste.empty()) DrawStyle(GuiStyle::ClearText, paste.c_str(), 2, -720, 350);
    if (o.Tutorial) DrawTutorial();
    if (o.DebugInfo) {
        char fps[48];
        std::snprintf(fps, sizeof fps, "%d  budget %u", o.MeasuredFPS, VoxelBudget(o));
        DrawStyle(GuiStyle::ClearText, fps, 2, 0, 500);
    }
    // Everything above is drawn with or without the suit. Without it the panels are not updated
    // either, so they keep their positions until it is worn again.
    if (!(player.Being.BeingFlags & SuitWornBit)) return;

    const bool hidden = player.Reticle.ReticleFlags & HudHiddenBit;
    if (!hidden) {
        // The build tool's lamps: yellow, green, then two unlit.
        DrawStyle(GuiStyle::LightYellow, nullptr, 3, 55, 112);
        DrawStyle(GuiStyle::LightGreen, nullptr, 3, 123, 112);
        DrawStyle(GuiStyle::LightOff, nullptr, 3, 194, 112);
        DrawStyle(GuiStyle::LightOff, nullptr, 3, 260, 112);
        if (o.Crosshair) DrawStyle(GuiStyle::CrosshairOrange, nullptr, 0, 0, 0, 45);
    }

    // Runs before the panels are drawn, so they appear at this frame's position, and also while
    // the HUD is hidden, so that they can slide out.
    UpdateHudPanels(player);
    DrawStyle(GuiStyle::ComponentSelectPanel, gui.ComponentPanel.Name, 3, gui.ComponentPanel.Position + 27,
              50);
    DrawStyle(GuiStyle::MaterialSelectPanel, gui.MaterialPanel.Name, 3, gui.MaterialPanel.Position + 25, 168);
    // Style 0 means no icon, and the spin text is then skipped as well. The panel's stored
    // rotation is used, not the held block's, so the old icon stays until the panel is out of
    // sight.
    if (uint8_t icon = RotationIconStyle(gui.RotationPanel.Rotation)) {
        DrawStyle(icon, nullptr, 3, gui.RotationPanel.Position + 52, 260);
        // A chosen orientation: its spin in quarter turns beside the facing.
        if (gui.RotationPanel.Rotation != 0) {
            char spin[16];
            std::snprintf(spin, sizeof spin, "spin %d", gui.RotationPanel.Spin * 90);
            DrawStyle(GuiStyle::ClearText, spin, 3, gui.RotationPanel.Position + 300, 290);
        }
    }
    DrawStyle(GuiStyle::BlockSelectPanel, nullptr, 3, -1, 0);
    if (!hidden) DrawHotbar(player);
}
