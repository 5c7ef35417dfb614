// The Multiplayer screen; see multiplayer.h.
#include "gui/multiplayer.h"

#include <cstring>
#include <string>

#include "core/log.h"
#include "core/options.h"
#include "gui/toolkit.h"
#include "player/keys.h"
#include "player/network.h"

namespace {

// The field being typed into: MultiplayerServer, MultiplayerName, MultiplayerPassword, or -1.
int ActiveField = -1;
// Kept apart from QuorvaneOptions, unlike the server and the name. Setting up the screen does not
// clear it, so it is still filled in when the screen is opened again.
std::string Password;
std::string ConnectProblem; // why the last Connect could not start, shown as the state
// Holds the text that MultiplayerStateText returns a pointer to; the next call overwrites it.
std::string StateText;
// The server and name fields as they were when chosen: the options file holds one word for each,
// so a field left empty gets its value back.
std::string Kept[2];
void (*BackTo)() = nullptr;

// Called whenever typing in a field ends: on another field, Tab, Enter, ESC, Connect or Back.
// Values that are not empty become the new ones to fall back on.
void RestoreEmpty() {
    if (QuorvaneOptions.ServerURL.empty()) QuorvaneOptions.ServerURL = Kept[0];
    if (QuorvaneOptions.PlayerName.empty()) QuorvaneOptions.PlayerName = Kept[1];
    // The name has a second fallback for when there was no earlier value either. The server has
    // none and may stay empty.
    if (QuorvaneOptions.PlayerName.empty()) QuorvaneOptions.PlayerName = "Player";
    Kept[0] = QuorvaneOptions.ServerURL;
    Kept[1] = QuorvaneOptions.PlayerName;
}

bool Open() {
    return QuorvaneGui.Screen == ScreenMultiplayer && QuorvaneGui.ScreenKind != 0;
}

// Returns the live string, so typing into the server or name field changes QuorvaneOptions at
// once.
std::string* FieldText(int field) {
    if (field == MultiplayerServer) return &QuorvaneOptions.ServerURL;
    if (field == MultiplayerName) return &QuorvaneOptions.PlayerName;
    if (field == MultiplayerPassword) return &Password;
    return nullptr;
}

// A field's value as shown: the password as stars, the field typed into with a "|" at its end.
std::string FieldValue(int field) {
    const std::string cursor = field == ActiveField ? "|" : "";
    if (field == MultiplayerServer) return QuorvaneOptions.ServerURL + cursor;
    if (field == MultiplayerName) return QuorvaneOptions.PlayerName + cursor;
    return std::string(Password.size(), '*') + cursor;
}

void SetText(int index, const std::string& text) {
    // Ignores a button that the current screen does not have.
    if (index >= QuorvaneGui.ButtonCount) return;
    Button& button = QuorvaneGui.Buttons[index];
    // Unchanged text ends here, so repeated updates do not set the text and lay out the rectangle
    // again.
    if (button.Text && text == button.Text) return;
    SetButtonText(&button, text.c_str());
    // A caption is as wide as its text, so its rectangle must follow each change.
    LayOutHitRectangle(static_cast<uint8_t>(index));
}

void ShowFields() {
    // The field constants serve as button indexes too, and each value sits MultiplayerValueOffset
    // further on.
    for (int field = MultiplayerServer; field <= MultiplayerPassword; field++) {
        SetText(field + MultiplayerValueOffset, FieldValue(field));
        if (field < QuorvaneGui.ButtonCount)
            QuorvaneGui.Buttons[field].Style =
                field == ActiveField ? GuiStyle::ListButtonChosen : GuiStyle::ListButton;
    }
}

void ChooseField(int field) {
    // Must run before the redraw: if the server was emptied and Name is clicked, the old server is
    // back when the fields are shown.
    RestoreEmpty();
    ActiveField = field;
    ShowFields();
}

void ConnectOrLeave(int) {
    RestoreEmpty();
    ActiveField = -1;
    ShowFields();
    // One button does both jobs, so the session's state at the moment of the press decides, not
    // the label.
    if (CurrentNetworkStatus().Running) {
        StopNetworkSession();
        UpdateMultiplayerScreen();
        return;
    }
    // Clears the last failure, so that an old reason is not shown for the new attempt.
    ConnectProblem.clear();
    SaveOptions();
    if (!StartNetworkSession(QuorvaneOptions.ServerURL, QuorvaneOptions.PlayerName, Password,
                             &ConnectProblem))
        Warn(ConnectProblem);
    UpdateMultiplayerScreen();
}

void Back(int) {
    RestoreEmpty();
    ActiveField = -1;
    if (BackTo) BackTo();
}

} // namespace

const char* MultiplayerStateText() {
    const NetworkStatus status = CurrentNetworkStatus();
    // A failed start takes precedence over the status text, but only while no session runs.
    if (!ConnectProblem.empty() && !status.Running) {
        StateText = ConnectProblem;
    } else if (status.Running && status.Phase == ClientPhase::Loading && status.Total > 0) {
        // The total was tested above, so there is no division by zero. Starting with 100.0 makes
        // the sum floating point, and the cast drops the fraction: 1 of 3 gives 33%.
        StateText = "Loading the ship… " +
                    std::to_string(static_cast<unsigned>(100.0 * status.Received / status.Total)) + "%";
    } else if (status.Running && status.Phase == ClientPhase::Playing) {
        StateText = "Connected to " + status.Server + " as " + status.Name + ", " +
                    (status.Players == 0   ? std::string("no one else there")
                     : status.Players == 1 ? std::string("1 other player")
                                           : std::to_string(status.Players) + " other players");
    } else if (status.Text.empty()) {
        StateText = "Not connected";
    } else {
        StateText = status.Text;
    }
    return StateText.c_str();
}

void SetupMultiplayerScreen(void (*back)()) {
    BackTo = back;
    TearDownScreen();
    QuorvaneGui.Screen = ScreenMultiplayer;
    QuorvaneGui.ScreenKind = 1;
    ActiveField = -1;
    // Remembered before any typing, so the first field to be emptied has a value to return to.
    Kept[0] = QuorvaneOptions.ServerURL;
    Kept[1] = QuorvaneOptions.PlayerName;
    const auto add = [](uint8_t style, const char* text, int x, int y, void (*callback)(int),
                        int32_t argument) {
        AssignButton(&QuorvaneGui, style, 0, text, static_cast<int16_t>(x), static_cast<int16_t>(y), callback,
                     argument);
    };
    constexpr int FieldY[3] = {250, 160, 70};
    // The buttons must be added in the order that the index constants expect, because ShowFields
    // and UpdateMultiplayerScreen find them by index.
    add(GuiStyle::Caption, "Multiplayer", 0, 420, nullptr, 0);
    add(GuiStyle::ListButton, "Server", -350, FieldY[0], ChooseField, MultiplayerServer);
    add(GuiStyle::ListButton, "Name", -350, FieldY[1], ChooseField, MultiplayerName);
    add(GuiStyle::ListButton, "Password", -350, FieldY[2], ChooseField, MultiplayerPassword);
    // The values are captions, as wide as their text; ShowFields fills them in.
    for (int field = 0; field < 3; field++)
        add(GuiStyle::Caption, "", 150, FieldY[field], nullptr, 0);
    add(GuiStyle::MenuButton, CurrentNetworkStatus().Running ? "Leave" : "Connect", 0, -100, ConnectOrLeave,
        0);
    add(GuiStyle::Caption, "", 0, -250, nullptr, 0);
    add(GuiStyle::MenuButton, "Back", 0, -400, Back, 0);
    ShowFields();
    SetText(MultiplayerState, MultiplayerStateText());
}

void UpdateMultiplayerScreen() {
    // On another screen the same indexes would belong to other buttons.
    if (!Open()) return;
    SetText(MultiplayerConnect, CurrentNetworkStatus().Running ? "Leave" : "Connect");
    SetText(MultiplayerState, MultiplayerStateText());
}

// True means the key was used up here. Without an active field every key is left to the caller.
bool MultiplayerScreenKey(int32_t key) {
    if (!Open() || ActiveField < 0) return false;
    if (key == KeyEsc) {
        RestoreEmpty();
        ActiveField = -1;
        // ESC ends the typing but is still passed on to the caller.
        return false;
    }
    std::string* text = FieldText(ActiveField);
    if (key == KeyBackspace && text && !text->empty()) {
        text->pop_back();
    } else if (key == KeyTab) {
        RestoreEmpty();
        // Tab goes from server to name to password and round to the server again.
        ActiveField = ActiveField == MultiplayerPassword ? MultiplayerServer : ActiveField + 1;
    } else if (key == KeyEnter) {
        // Enter acts as the button does, so it leaves when a session is running. The fields are
        // redrawn there.
        ConnectOrLeave(0);
        return true;
    }
    ShowFields();
    return true;
}

bool MultiplayerScreenCharacter(int character) {
    if (!Open() || ActiveField < 0) return false;
    std::string* text = FieldText(ActiveField);
    // Accepts codes 33 to 126. Space is refused because the options file holds one word per field.
    // Refused characters still count as handled, so they go nowhere else.
    if (!text || character <= 32 || character > 126 ||
        static_cast<int>(text->size()) >= MultiplayerFieldLimit)
        return true;
    text->push_back(static_cast<char>(character));
    ShowFields();
    return true;
}
