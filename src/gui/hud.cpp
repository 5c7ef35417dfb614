// The HUD; see hud.h.
#include "gui/hud.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/options.h"
#include "core/util.h"
#include "data/components.h"
#include "data/materials.h"
#include "gui/blockview.h"
#include "gui/chat.h"
#include "gui/toolkit.h"
#include "gui/tutorial.h"
#include "player/hotbar.h"
#include "player/network.h"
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

// One line of plain text the HUD shows, bottom-right anchored at (X, Y).
struct HudLine {
    std::string Text;
    float X, Y;
};

// The HUD's status lines at clock time now: the chat line being typed (its cursor blinking), the
// answer of the last building command or edit key for a while, the ship's file name, FINE, the
// active mirror planes and paste mode's mark. DrawHUD draws them and AddHudSignature hashes them,
// so a line added here is drawn and noticed alike.
std::vector<HudLine> HudStatusLines(const Player& player, double now) {
    std::vector<HudLine> lines;
    // The chat line is shared with the movement task: blink and copy it under its lock. Both it and
    // the answer sit just above the hotbar along the bottom.
    char chat[TextInputSize];
    if (TextInputDisplay(now, chat)) lines.push_back(HudLine{chat, 0, -410});
    std::string message;
    if (CurrentEditMessage(now, &message)) lines.push_back(HudLine{message, 0, -350});
    if (player.Being.ShipIndex < SolarSystem.Ships.size())
        lines.push_back(HudLine{SolarSystem.Ships[player.Being.ShipIndex].FileName, -860, 500});
    if (QuorvaneOptions.FineJetsOn) lines.push_back(HudLine{"FINE", -860, 450});
    std::string mirror = MirrorPlanesHudText();
    if (!mirror.empty()) lines.push_back(HudLine{std::move(mirror), -860, 400});
    std::string paste = PasteModeHudText();
    if (!paste.empty()) lines.push_back(HudLine{std::move(paste), -720, 350});
    return lines;
}

// The F2 line: the frames drawn in the last second and the voxel budget; while the picture stands
// still most passes draw nothing, and the line says so. Empty without DebugInfo.
std::string HudDebugLine() {
    const Options& o = QuorvaneOptions;
    if (!o.DebugInfo) return {};
    char fps[64];
    std::snprintf(fps, sizeof fps, "%d  budget %u%s", o.MeasuredFPS, VoxelBudget(o),
                  FramesSkipped.load(std::memory_order_relaxed) ? "  idle" : "");
    return fps;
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

    for (const HudLine& line : HudStatusLines(player, GetTime()))
        DrawStyle(GuiStyle::ClearText, line.Text.c_str(), 2, line.X, line.Y);
    if (o.Tutorial) DrawTutorial();
    const std::string debug = HudDebugLine();
    if (!debug.empty()) DrawStyle(GuiStyle::ClearText, debug.c_str(), 2, 0, 500);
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

    UpdateHudPanels(player);
    DrawStyle(GuiStyle::ComponentSelectPanel, gui.ComponentPanel.Name, 3, gui.ComponentPanel.Position + 27,
              50);
    DrawStyle(GuiStyle::MaterialSelectPanel, gui.MaterialPanel.Name, 3, gui.MaterialPanel.Position + 25, 168);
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

bool AddHudSignature(SignatureHasher* hasher, const Player& player, double now) {
    const Options& o = QuorvaneOptions;
    const QuorvaneGuiRecord& gui = QuorvaneGui;
    // The players' names are drawn even with the HUD off.
    for (const ShownPlayer& other : OtherPlayersAt(now)) {
        hasher->AddValue(other.Id);
        hasher->AddText(other.Name);
        hasher->AddValue(other.Position);
        hasher->AddValue(other.Yaw);
        hasher->AddValue(other.Pitch);
    }
    hasher->AddValue(o.ShowHud);
    if (!o.ShowHud) return false;
    const std::vector<HudLine> lines = HudStatusLines(player, now);
    hasher->AddValue(lines.size());
    for (const HudLine& line : lines) {
        hasher->AddText(line.Text);
        hasher->AddValue(line.X);
        hasher->AddValue(line.Y);
    }
    hasher->AddText(HudDebugLine());
    hasher->AddValue(o.Tutorial);
    if (o.Tutorial) {
        const TutorialRecord& t = TutorialData;
        hasher->AddValue(static_cast<uint8_t>(t.LineCount));
        for (int i = 0; i < t.LineCount && i < TutorialLines; i++)
            hasher->Add(t.Lines[i], TutorialLineLength);
    }
    hasher->AddValue(player.Being.BeingFlags);
    hasher->AddValue(player.Reticle.ReticleFlags);
    hasher->AddValue(o.Crosshair);
    AddBlockSignature(hasher, player.HeldBlock);
    const Hotbar& hotbar = PlayerHotbar;
    hasher->AddValue(hotbar.Current);
    for (const HotbarSlot& slot : hotbar.Slots) {
        hasher->AddValue(slot.Material);
        hasher->AddValue(slot.Component);
        hasher->AddValue(slot.Rotation);
        hasher->AddValue(slot.Spin);
    }
    for (const HudPanel* panel : {&gui.MaterialPanel, &gui.ComponentPanel}) {
        hasher->AddText(panel->Name);
        hasher->AddValue(panel->Position);
    }
    hasher->AddValue(gui.RotationPanel.Position);
    hasher->AddValue(gui.RotationPanel.Rotation);
    hasher->AddValue(gui.RotationPanel.Spin);
    // The panels slide only while the suit is worn (DrawHUD moves them then).
    if (!(player.Being.BeingFlags & SuitWornBit)) return false;
    return gui.MaterialPanel.Speed != 0 || gui.ComponentPanel.Speed != 0 || gui.RotationPanel.Speed != 0;
}
