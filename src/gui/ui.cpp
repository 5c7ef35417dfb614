// The UI mode and the serving of the screens; see ui.h.
#include "gui/ui.h"

#include <cmath>

#include "core/log.h"
#include "core/options.h"
#include "gui/blockview.h"
#include "gui/hud.h"
#include "gui/library.h"
#include "gui/multiplayer.h"
#include "gui/nametags.h"
#include "gui/screens.h"
#include "gui/toolkit.h"
#include "gui/tutorial.h"
#include "render/frame.h"
#include "render/window.h"

namespace {

std::atomic<bool> EscapeMenuRequested{false};

// The HUD hook of the render pass: the window watch's request first, then the HUD of the player
// record as it was when the hook was called.
void DrawHUDFrame() {
    const Player player = CurrentPlayer;
    ServeGuiRequests();
    DrawPlayerNames();
    DrawHUD(player);
}

} // namespace

void QuorvaneGuiInit() {
    UIMode = UIModePlay;
    // The panels' names are freed before the toolkit starts its record afresh.
    ClearHudPanels();
    InitGuiToolkit();
    ClearHudPanels();
    DrawUIHook = DrawUI;
    DrawHUDHook = DrawHUDFrame;
}

void DrawUI() {
    QuorvaneGuiRecord& gui = QuorvaneGui;
    if (gui.Screen == ScreenMultiplayer) UpdateMultiplayerScreen();
    RefreshLibraryScreen();
    CreateButton(NoButton, 1, 1, GuiStyle::WholeWindow, nullptr, 0, 0, 0,
                 gui.Styles[GuiStyle::WholeWindow].TextOffset, 0);
    for (int i = 0; i < gui.ButtonCount; i++) {
        const Button& button = gui.Buttons[i];
        const uint8_t style = static_cast<uint8_t>(button.Style + button.Highlighted);
        const ButtonStyle& st = gui.Styles[style];
        CreateButton(static_cast<uint8_t>(i), st.Width, st.Height, style, button.Text, 0, button.X, button.Y,
                     st.TextOffset, 0);
    }
    // Light the button under a mouse that has not moved since the screen was rebuilt.
    HighlightButton();
    const bool selection = gui.Screen == ScreenMaterials || gui.Screen == ScreenComponents;
    if (selection) DrawBlockPreviewPanel(CurrentPlayer);
    if (selection && QuorvaneOptions.Tutorial) DrawTutorial();
}

int ToggleUIMode(std::atomic<UIModeKind>* uiMode, struct Reticle* reticle) {
    if (!(QuorvaneGui.GuiFlags & GuiAllowToggleBit)) return 0;
    const UIModeKind mode = *uiMode;
    if (mode == UIModeScreen) {
        ShowMouseCursor(false);
        SetFlag(&reticle->ReticleFlags, GuiOpenBit, false);
        *uiMode = UIModePlay;
        return 0;
    }
    if (mode == UIModePlay) {
        ShowMouseCursor(true);
        SetFlag(&reticle->ReticleFlags, GuiOpenBit, true);
        *uiMode = UIModeScreen;
        SetupEscapeScreen();
        return 1;
    }
    Warn("Problem setting UI Mode");
    return 0;
}

int GuiBlockSelectKey(Player* player) {
    if (!ToggleUIMode(&UIMode, &player->Reticle)) return 0;
    if (QuorvaneOptions.LastBlockSelectScreen == LastSelectMaterials)
        SetupBlockSelectScreenMaterials();
    else
        SetupBlockSelectScreen();
    return 1;
}

int GuiEscapeKey(Player* player) {
    ToggleUIMode(&UIMode, &player->Reticle);
    return UIMode == UIModeScreen;
}

void GuiWatchWindow() {
    if (UIMode == UIModePlay && (!WindowActive() || WindowIconified())) EscapeMenuRequested = true;
}

void ServeGuiRequests() {
    if (!EscapeMenuRequested.exchange(false)) return;
    if (UIMode == UIModePlay) ToggleUIMode(&UIMode, &CurrentPlayer.Reticle);
}

namespace {

// How often a still screen without moving parts is drawn again at least.
constexpr double ScreenRedrawsPerSecond = 4.0;

} // namespace

bool AddOverlaySignature(SignatureHasher* hasher, double now) {
    const uint8_t mode = UIMode.load(std::memory_order_relaxed);
    const QuorvaneGuiRecord& gui = QuorvaneGui;
    hasher->AddValue(mode);
    hasher->AddValue(gui.Screen);
    // A menu waiting to open is opened by the next frame.
    if (EscapeMenuRequested.load()) return true;
    if (mode != UIModeScreen) return AddHudSignature(hasher, CurrentPlayer, now);
    // The selection screens turn their block preview; the library, blueprint and multiplayer
    // screens take in what other threads bring (pictures, connection news) while they draw.
    const uint8_t screen = gui.Screen;
    if (screen == ScreenMaterials || screen == ScreenComponents || screen == ScreenLibrary ||
        screen == ScreenBlueprints || screen == ScreenMultiplayer)
        return true;
    // The other screens change with the input (hover, clicks, wheel, keys: window events) and
    // with a rebuild of their buttons; anything else shows within a quarter of a second.
    hasher->AddValue(gui.ButtonCount);
    for (int i = 0; i < gui.ButtonCount; i++) {
        const Button& button = gui.Buttons[i];
        const uint8_t look[2] = {static_cast<uint8_t>(button.Style), static_cast<uint8_t>(button.Highlighted)};
        hasher->AddValue(look);
        hasher->AddValue(button.X);
        hasher->AddValue(button.Y);
        const void* text = button.Text;
        hasher->AddValue(text);
    }
    hasher->AddValue(static_cast<int64_t>(std::floor(now * ScreenRedrawsPerSecond)));
    return false;
}

bool TakeResizeRequest() {
    if (!(QuorvaneGui.GuiFlags & GuiResizeBit)) return false;
    QuorvaneGui.GuiFlags = static_cast<uint16_t>(QuorvaneGui.GuiFlags & ~GuiResizeBit);
    return true;
}
