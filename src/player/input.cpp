// Keyboard and mouse input; see input.h.
#include "player/input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "edit/editor.h"
#include "gui/chat.h"
#include "gui/multiplayer.h"
#include "gui/screens.h"
#include "gui/tutorial.h"
#include "gui/ui.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "player/collision.h"
#include "player/editing.h"
#include "player/hotbar.h"
#include "player/keys.h"
#include "player/movement.h"
#include "player/network.h"
#include "player/placement.h"
#include "player/reticle.h"
#include "render/cache.h"
#include "render/screenshot.h"
#include "render/window.h"
#include "ship/lighting.h"
#include "ship/put.h"
#include "ship/raycast.h"
#include "ship/stats.h"
#include "ship/visibility.h"
#include "ship/voxels.h"

std::atomic<double> LMBTimer{0.0};
double CacheClearTimer;

namespace {

// Fixed keys that are not bindings.
constexpr int32_t KeyT = 84;

// The mouse-look limits of one move, in degrees.
constexpr float YawLimit = 6.5f, PitchLimit = 5.0f;
constexpr float HudOffYawLimit = 0.65f, HudOffPitchLimit = 0.45f, HudOffControlYawLimit = 0.21666665f;
constexpr float DegreesToRadians = 0.017453292f;

// The held main button repeats this often, and not for a minute after a click on a screen.
constexpr double PlaceRepeat = 0.2, GuiClickHold = 60.0;
// F12 acts at most once in this many seconds.
constexpr double CacheClearGuard = 5.0;
// A player this fast (summed velocity per tick) is too fast to build.
constexpr int32_t TooFastSpeed = 25001;

InputClock Clock = nullptr;

// Whether the main button is held, as the handlers have seen it: set at the end of the press
// handler and cleared on release, so the repeat never runs before a press has been handled (the
// window layer's own button state changes just before the handler runs).
std::atomic<bool> MainButtonDown{false};
// Serialises the player's own edits of the ship (the click and the held-button repeat run on
// different threads). Taken before ParseMutex, never with PlayerSpeedMutex held.
std::mutex PlayerEditMutex;

double Now() {
    return Clock ? Clock() : GetTime();
}

bool Held(int32_t key) {
    return PlayerKeyHeld(key);
}

// Advances the tutorial when its current step waits for one of the codes.
void Tutorial(uint8_t code, uint8_t alternative = TutorialWaitNone) {
    if (!AdvanceTutorialAt(code, &CurrentPlayer) && alternative != TutorialWaitNone)
        AdvanceTutorialAt(alternative, &CurrentPlayer);
}

bool IsMovementKey(int32_t key) {
    for (int k = MoveForwardKey; k <= MoveDownKey; k++)
        if (key == MovementKeyCode(static_cast<MovementKey>(k))) return true;
    return false;
}

// Plays the placing sound of a material: the family's slots in turn until one starts.
void PlayBlockPlaceSound(uint16_t material) {
    const PlaceSoundFamily family = ChooseBlockPlaceSound(material);
    if (family.FirstSlot == 0 || !PlayerSounds.PlaySoundInternal) return;
    for (int slot = family.FirstSlot; slot <= family.LastSlot; slot++)
        if (PlayerSounds.PlaySoundInternal(slot, 1.0f, family.Gain)) return;
    Warn(family.Message);
}

// Whether the aim can be acted on: a reticle that is Blocked, or a player too fast to build, cannot.
bool AimUsable(const struct Reticle& aim) {
    return (aim.ReticleFlags & (BlockedBit | TooFastBit)) == 0;
}

// Places the held block into the aim's front cell, for a click (which arms the repeat and warns
// when it cannot place) or for the held button's repeat (only once the timer has passed). The aim
// is read and checked under PlayerEditMutex, so a click and a repeat never place into the same
// front cell. 1 when placed.
int PlaceHeldBlock(bool click) {
    Ship* ship = PlayerShip();
    if (!ship) return 0;
    std::lock_guard<std::mutex> edit(PlayerEditMutex);
    const double now = Now();
    if (!click && !(LMBTimer < now)) return 0;
    const struct Reticle aim = CurrentPlayer.Reticle;
    if (!AimUsable(aim) || aim.PlaceCell[0] == 0) return 0;
    if (click) LMBTimer = now + PlaceRepeat;
    const uint16_t* cell = aim.PlaceCell;
    bool occupied;
    {
        std::shared_lock<std::shared_mutex> tree(ShipSwapMutex);
        occupied = ShipTest(cell[0], cell[1], cell[2], ship);
    }
    if (occupied) {
        if (click) Warn("Unable to place block");
        return 0;
    }
    const Block held = CurrentPlayer.HeldBlock;
    const Being& b = CurrentPlayer.Being;
    // The player may have moved into the front cell since the aim was worked out.
    const float body[3] = {b.ShipRelX, b.ShipRelY, b.ShipRelZ};
    const int32_t front[3] = {cell[0], cell[1], cell[2]};
    if (PlayerBodyInCell(body, front)) return 0;
    // On a server the placement goes to it; the block appears when the server's edit comes back.
    if (NetworkShowsServerShip()) {
        SendPlacement(held, cell, aim.Target, body);
        LMBTimer = now + PlaceRepeat;
        PlayBlockPlaceSound(held.Material);
        return 1;
    }
    // The block, the neighbours the rules turn and every part of an object make one edit.
    // With mirror planes set, the mirrored copies are in the same edit.
    const float player[3] = {b.ShipRelX, b.ShipRelY, b.ShipRelZ};
    if (!RecordEdit(&PlayerEditor, ship,
                    [&] { return PlaceWithSymmetry(held, player, cell, aim.Target, ship); })) {
        if (click) Warn("Unable to place block");
        return 0;
    }
    if (!click) LMBTimer = now + PlaceRepeat;
    PlayBlockPlaceSound(held.Material);
    UpdateReticleLocation(&CurrentPlayer.Reticle, CurrentPlayer, ship);
    return 1;
}

// Removes the block under the aim.
void RemoveTargetBlock() {
    Ship* ship = PlayerShip();
    if (!ship) return;
    std::lock_guard<std::mutex> edit(PlayerEditMutex);
    const struct Reticle aim = CurrentPlayer.Reticle;
    if (NetworkShowsServerShip()) return SendRemoval(aim.Target);
    if (RecordEdit(&PlayerEditor, ship, [&] { return RemoveWithSymmetry(aim.Target, ship); }))
        UpdateReticleLocation(&CurrentPlayer.Reticle, CurrentPlayer, ship);
    else
        Warn("Unable to remove block");
}

// Removes the block under the aim and scatters its material as an explosion; an empty cell does
// nothing.
void ExplodeTargetBlock() {
    Ship* ship = PlayerShip();
    if (!ship) return;
    std::lock_guard<std::mutex> edit(PlayerEditMutex);
    const struct Reticle aim = CurrentPlayer.Reticle;
    if (NetworkShowsServerShip()) return SendRemoval(aim.Target);
    const uint16_t x = aim.Target[0], y = aim.Target[1], z = aim.Target[2];
    // The removal is one edit; the edit is kept once ParseMutex is released (lock order).
    RecordEdit(&PlayerEditor, ship, [&] {
        std::lock_guard<std::mutex> lock(ParseMutex);
        Block removed{};
        if (ShipGet(&removed, x, y, z, ship) != ShipGetFound) return 0;
        if (!ShipDelNoNetworkLocked(x, y, z, ship)) return 0;
        const float fx = x, fy = y, fz = z;
        AddExplosionNew(300, QuorvaneOptions.ExplosionFade, removed.Material, fx, fy, fz, 0.65f, fx, fy, fz,
                        16.0f);
        return 1;
    });
}

void ToggleHud() {
    Options& o = QuorvaneOptions;
    uint16_t& flags = CurrentPlayer.Reticle.ReticleFlags;
    if (!o.HudOff) {
        o.HudOff = 1;
        o.ShowHud = 0;
        SetFlag(&flags, HudHiddenBit, true);
    } else {
        o.ShowHud = 1;
        o.HudOff = 0;
        SetFlag(&flags, HudHiddenBit, false);
    }
}

// F7 (finer: step -1) and F8 (coarser: step +1): the ship's scruffiness, and a rebuild of every
// block cache to show it.
void ChangeScruffiness(int step) {
    Ship* ship = PlayerShip();
    if (!ship) return;
    std::lock_guard<std::mutex> lock(ParseMutex);
    if (step < 0) {
        if (!(ship->ComScruffiness > 0.1f)) return;
        ship->ComScruffiness -= 0.05f;
        ship->MatScruffiness -= 0.05f;
    } else {
        if (!(ship->MatScruffiness < 0.95f)) return;
        ship->ComScruffiness += 0.05f;
        ship->MatScruffiness += 0.05f;
    }
    ClearCache(ship);
}

void DumpTargetBlock() {
    Ship* ship = PlayerShip();
    if (!ship) return;
    const struct Reticle aim = CurrentPlayer.Reticle;
    const Being& b = CurrentPlayer.Being;
    printf("Player at %.3f %.3f %.3f \n", static_cast<double>(b.ShipRelX), static_cast<double>(b.ShipRelY),
           static_cast<double>(b.ShipRelZ));
    std::lock_guard<std::mutex> lock(ParseMutex);
    WhatIsWrongWithYouBlock(aim.Target[0], aim.Target[1], aim.Target[2], ship);
}

// F12: relights the ship and empties its block caches (with left control also rebuilds them), at
// most once in five seconds.
void RelightShip() {
    if (Now() < CacheClearTimer) return;
    Ship* ship = PlayerShip();
    if (!ship) return;
    const bool rebuild = Held(KeyLCtrl);
    Alert(rebuild ? "Emptying Lighting and Graphics Cache, then regnerating it ALL."
                  : "Emptying Lighting and Graphics Cache");
    {
        std::lock_guard<std::mutex> lock(ParseMutex);
        EmptyShipLighting(ship);
        FillShipLighting(ship);
        ClearCache(ship);
        if (rebuild) FillShipCache(ship);
    }
    CacheClearTimer = Now() + CacheClearGuard;
}

// The slot (0..8) a hotbar key chooses, or -1.
int HotbarSlotOfKey(int key) {
    const Options& o = QuorvaneOptions;
    const int32_t keys[HotbarSlots] = {o.Hotbar1, o.Hotbar2, o.Hotbar3, o.Hotbar4, o.Hotbar5,
                                       o.Hotbar6, o.Hotbar7, o.Hotbar8, o.Hotbar9};
    for (int i = 0; i < HotbarSlots; i++)
        if (key == keys[i]) return i;
    return -1;
}

// Keys 1 to 9 (their options) choose a hotbar slot, in play and on an open selection screen
// (which then shows the slot's block as chosen); the menus and option screens ignore them. True
// when the key chose a slot.
bool HotbarKey(int key) {
    // Left Ctrl with a digit belongs to the mirror planes: it never chooses a slot.
    if (Held(KeyLCtrl)) return false;
    const int slot = HotbarSlotOfKey(key);
    if (slot < 0) return false;
    if (UIMode == UIModeScreen && !BlockSelectScreenShown()) return false;
    if (!ChooseHotbarSlot(&PlayerHotbar, slot, &CurrentPlayer.HeldBlock)) return false;
    KeepHotbar(CurrentPlayer.HeldBlock);
    if (UIMode == UIModeScreen) RefreshBlockSelectScreen();
    return true;
}

// Key presses in play and GUI modes; the first matching row acts.
void PlayKey(int key) {
    const Options& o = QuorvaneOptions;
    // With left Ctrl held Z, X, Y, C and V edit, and never thrust while they stay down.
    if (UIMode == 0 && Held(KeyLCtrl) && IsEditKey(key)) {
        SetKeyTaken(key, true);
        EditKeyPressed(key, Held(KeyLShift), Now());
        return;
    }
    // With left Ctrl held the digits set and remove mirror planes, and choose nothing else.
    if (UIMode == 0 && Held(KeyLCtrl) && IsMirrorKey(key)) {
        SetKeyTaken(key, true);
        MirrorKeyPressed(key, Held(KeyLShift), Now());
        return;
    }
    if (key == o.Use) {
        Tutorial(TutorialWaitUse);
        return;
    }
    if (HotbarKey(key)) return;
    if (key == o.BlockSelect) {
        Tutorial(TutorialWaitBlockSelect, TutorialWaitEscapeOrSelect);
        if (Held(KeyLShift) && Held(KeyLCtrl)) ExitQuorvane();
        GuiBlockSelectKey(&CurrentPlayer);
        return;
    }
    if (key == o.FineJets) {
        QuorvaneOptions.FineJetsOn = !QuorvaneOptions.FineJetsOn;
        return;
    }
    if (key == o.Screenshot || key == o.ScreenshotOther) {
        RequestScreenshot();
        return;
    }
    if (key == o.ToggleFlashlight) {
        QuorvaneOptions.Flashlight = !QuorvaneOptions.Flashlight;
        return;
    }
    if (key == o.SelectCorner && UIMode == UIModePlay) {
        MarkSelectionCorner(Now());
        return;
    }
    if (key == KeyT) {
        if (UIMode == UIModePlay) OpenChat(Now());
        return;
    }
    if (IsMovementKey(key)) {
        MovementKeyPressed(&CurrentPlayer);
        return;
    }
    if (key == KeyUp || key == KeyDown || key == KeyPageUp || key == KeyPageDown) {
        GuiScrollKey(key);
        return;
    }
    switch (key) {
    case KeyEsc:
        // In paste mode Esc only leaves paste mode; the escape menu stays shut.
        if (UIMode == UIModePlay && PasteModeActive()) {
            LeavePasteMode(Now());
            break;
        }
        Tutorial(TutorialWaitEscape, TutorialWaitEscapeOrSelect);
        if (GuiEscapeKey(&CurrentPlayer)) {
            // The server's ship is the server's to save.
            if (Ship* ship = PlayerShip(); ship && !NetworkShowsServerShip()) QueueShipSave(ship);
        }
        break;
    case KeyF1:
        ToggleTutorial(&CurrentPlayer);
        break;
    case KeyF2:
        if (Held(KeyLCtrl))
            ExplodeTargetBlock();
        else
            QuorvaneOptions.DebugInfo = !QuorvaneOptions.DebugInfo;
        break;
    case KeyF3:
        ToggleHud();
        break;
    case KeyF4:
        if (Held(KeyLAlt) || Held(KeyRAlt)) ExitQuorvane();
        break;
    case KeyF5:
        CastLine(CurrentPlayer);
        break;
    case KeyF7:
        ChangeScruffiness(-1);
        break;
    case KeyF8:
        ChangeScruffiness(+1);
        break;
    case KeyF9:
        DumpTargetBlock();
        break;
    case KeyF10:
        QuorvaneOptions.Clip = !QuorvaneOptions.Clip;
        break;
    case KeyF12:
        RelightShip();
        break;
    default:
        break;
    }
}

void KeyReleased(int key) {
    if (KeyIsTaken(key)) {
        SetKeyTaken(key, false);
        return;
    }
    if (key == QuorvaneOptions.Stop) {
        Tutorial(TutorialWaitStop);
        StopKeyReleased(&CurrentPlayer);
    } else if (IsMovementKey(key)) {
        CurrentPlayer.JetsFiring = 0;
        Tutorial(TutorialWaitMove);
        CurrentPlayer.JumpMode = 0;
    }
}

void MainButtonPressed() {
    Player& p = CurrentPlayer;
    SetFlag(&p.Reticle.ReticleFlags, TooFastBit, p.Being.Speed >= TooFastSpeed);
    if (UIMode == UIModeScreen) {
        LMBTimer = Now() + GuiClickHold;
        if (GuiMainButtonPress(&p) == GuiQuit) ExitQuorvane();
        return;
    }
    if (UIMode != UIModePlay) return;
    if (PasteModeActive()) {
        PlacePaste(Now());
        return;
    }
    if (PlaceHeldBlock(true)) Tutorial(TutorialWaitBlockPlace);
}

void SecondaryButtonPressed() {
    if (UIMode == UIModeScreen) {
        if (GuiSecondaryButtonPress(&CurrentPlayer) == GuiQuit) ExitQuorvane();
        return;
    }
    if (UIMode != UIModePlay) return;
    if (PasteModeActive()) {
        LeavePasteMode(Now());
        return;
    }
    if (CurrentPlayer.Reticle.ReticleFlags & BlockedBit) return;
    RemoveTargetBlock();
}

void ThirdButtonPressed() {
    if (UIMode != UIModePlay) return;
    const struct Reticle aim = CurrentPlayer.Reticle;
    if (aim.ReticleFlags & BlockedBit) return;
    Ship* ship = PlayerShip();
    if (!ship) return;
    if (BlockPick(&CurrentPlayer.HeldBlock, aim.Target[0], aim.Target[1], aim.Target[2], ship) == PickDone)
        KeepHotbar(CurrentPlayer.HeldBlock);
}

// One wheel step in play mode turns the held block through its 24 orientations.
void TurnHeldBlock(bool up) {
    Block& held = CurrentPlayer.HeldBlock;
    if (held.Rotation == 0) return;
    auto turnRotation = [&held](bool forward) {
        if (forward)
            held.Rotation = held.Rotation >= 6 ? 1 : held.Rotation + 1;
        else
            held.Rotation = held.Rotation <= 1 ? 6 : held.Rotation - 1;
    };
    auto turnSpin = [&held](bool forward) {
        // True when the spin wrapped round.
        if (forward) {
            bool wrapped = held.Spin >= 3;
            held.Spin = wrapped ? 0 : held.Spin + 1;
            return wrapped;
        }
        bool wrapped = held.Spin == 0;
        held.Spin = wrapped ? 3 : held.Spin - 1;
        return wrapped;
    };
    if (Held(KeyLCtrl)) {
        turnSpin(up);
    } else if (Held(KeyLAlt)) {
        turnRotation(up);
    } else if (turnSpin(up)) {
        turnRotation(up);
    }
    FillCurrentSlot(&PlayerHotbar, held);
}

float Limit(float value, float limit) {
    if (value > limit) return limit;
    if (value < -limit) return -limit;
    return value;
}

void LookAround(int x, int y) {
    const Options& o = QuorvaneOptions;
    const int dx = x - o.ScreenWidth / 2, dy = y - o.ScreenHeight / 2;
    if (dx == 0 && dy == 0) return;
    float yaw = static_cast<float>(dx) * o.MouseSensitivity;
    float pitch = static_cast<float>(dy) * o.MouseSensitivity;
    if (!o.InvertMouse) pitch = -pitch;
    if (o.HudOff) {
        yaw = Limit(yaw, HudOffYawLimit);
        pitch = Limit(pitch, HudOffPitchLimit);
        if (Held(KeyLCtrl)) {
            yaw = Limit(yaw, HudOffControlYawLimit);
            pitch = 0.0f;
        }
    } else {
        yaw = Limit(yaw, YawLimit);
        pitch = Limit(pitch, PitchLimit);
    }
    Being& b = CurrentPlayer.Being;
    b.Pitch -= pitch;
    if (b.Pitch < -90.0f) b.Pitch = -90.0f;
    if (b.Pitch > 90.0f) b.Pitch = 90.0f;
    b.Yaw -= yaw;
    if (b.Yaw < -180.0f)
        b.Yaw += 360.0f;
    else if (b.Yaw > 180.0f)
        b.Yaw -= 360.0f;
    b.SinPitch = std::sin(b.Pitch * DegreesToRadians);
    b.CosPitch = std::cos(b.Pitch * DegreesToRadians);
    b.SinYaw = std::sin(b.Yaw * DegreesToRadians);
    b.CosYaw = std::cos(b.Yaw * DegreesToRadians);
    b.SinRoll = std::sin(b.Roll * DegreesToRadians);
    b.CosRoll = std::cos(b.Roll * DegreesToRadians);
}

} // namespace

void InitInput() {
    SetKeyHandler(KeyboardInput);
    SetMouseButtonHandler(MouseButtonInput);
    SetMouseWheelHandler(MouseWheelInput);
    SetMousePosHandler(MouseInput);
    SetCharacterHandler(CharacterInput);
}

void KeyboardInput(int key, int action) {
    if (action == 1) {
        if (UIMode == UIModeScreen && MultiplayerScreenKey(key)) return;
        if (UIMode == UIModeChat)
            ChatKey(key, Now());
        else
            PlayKey(key);
    } else if (action == 0) {
        KeyReleased(key);
    }
}

void CharacterInput(int character, int action) {
    if (action == 1 && UIMode == UIModeScreen && MultiplayerScreenCharacter(character)) return;
    if (action != 1 || UIMode != UIModeChat) return;
    ChatCharacter(character, Now());
}

void MouseButtonInput(int button, int action) {
    const Options& o = QuorvaneOptions;
    if (action == 1) {
        if (button == o.MainMouse) {
            MainButtonPressed();
            MainButtonDown = true;
        } else if (button == o.SecondaryMouse) {
            SecondaryButtonPressed();
        } else if (button == o.ThirdMouse) {
            ThirdButtonPressed();
        }
    } else if (action == 0 && button == o.MainMouse) {
        MainButtonDown = false;
        LMBTimer = 0.0;
    }
}

void MouseWheelInput(int position) {
    const bool up = position > 0;
    for (int step = 0; step < std::abs(position); step++) {
        if (UIMode == UIModePlay && PasteModeActive())
            TurnPasteClipboard(up, Held(KeyLAlt), Held(KeyLCtrl), Now());
        else if (UIMode == UIModePlay)
            TurnHeldBlock(up);
        else if (UIMode == UIModeScreen)
            GuiScroll(up ? 1 : 0);
    }
    SetMouseWheel(0);
}

void MouseInput(int x, int y) {
    if (UIMode == UIModePlay)
        LookAround(x, y);
    else if (UIMode == UIModeScreen)
        GuiMouseMove(x, y);
}

void RepeatedInput() {
    if (UIMode == UIModeChat) {
        ChatRepeat(Now());
        return;
    }
    TempPlayerSpeed[0] = TempPlayerSpeed[1] = TempPlayerSpeed[2] = 0.0f;
    PlayerThrustRule(&CurrentPlayer, PlayerShip());
}

void RepeatedBlockPlacement() {
    // In paste mode the main button pastes once per click and never repeats.
    if (UIMode == UIModePlay && MainButtonDown && !PasteModeActive()) PlaceHeldBlock(false);
}

void CastLine(Player player) {
    const Ship* ship = PlayerShip();
    if (!ship) return;
    const Being& b = player.Being;
    float forward[3];
    MovementDirection(MoveForwardKey, b, forward);
    const float p[3] = {b.ShipRelX, b.ShipRelY, b.ShipRelZ};
    Ray* ray = VoxelRaycastPointToPointSetup(p[0], p[1], p[2], p[0] + 16.0f * forward[0],
                                             p[1] + 16.0f * forward[1], p[2] + 16.0f * forward[2]);
    if (!ray) return;
    for (;;) {
        AddFreeVoxelSimpleColor(0, -1, 0, ray->Point[0], ray->Point[1], ray->Point[2]);
        const int result = VoxelRaycast(ray, ship);
        AddFreeVoxelSimpleColor(-1, 0, 0, ray->Point[0], ray->Point[1], ray->Point[2]);
        if (result == RaySolid) {
            Error("Found one");
            break;
        }
        if (result == RayBudgetUsed) break;
    }
    free(ray);
}

void SetInputClock(InputClock clock) {
    Clock = clock;
}
