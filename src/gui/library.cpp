// The ship library screen; see library.h.
#include "gui/library.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/util.h"
#include "edit/blueprints.h"
#include "gui/chat.h"
#include "gui/toolkit.h"
#include "persistence/backups.h"
#include "persistence/library.h"
#include "persistence/saveworker.h"
#include "picture/thumbnails.h"
#include "player/editing.h"
#include "player/player.h"
#include "player/shiplibrary.h"
#include "render/window.h"

namespace {

// Rows of one page, and the styles that show their thumbnails (one per row, rebuilt with each
// page) and the plain frame that stands in for a missing one. Button styles hold 7 bits.
constexpr int Rows = 7;
// Rows 0 to 6 use styles 100 to 106. With 7 bits the highest style is 127, so this base leaves
// room for at most 28 rows.
constexpr int ThumbnailStyle = 100, FrameStyle = 99, LabelStyle = 98;
// Language lines.
constexpr int LineTitle = 49, LineLoad = 50, LineNew = 51, LineDuplicate = 52, LineRename = 53,
              LineDelete = 55, LineBackups = 56, LineRestore = 57, LineBack = 58, LineBlueprints = 20,
              LineSaveClipboard = 59;

// All that the screen remembers between rebuilds. The setup functions replace it as a whole, so
// nothing carries over from an earlier visit. Selections are kept as names, not indexes, because
// the lists are read anew on each rebuild and entries may move.
struct LibraryState {
    bool Blueprints = false; // the blueprints screen: Ships lists the blueprints
    std::vector<ShipFileEntry> Ships;
    std::vector<BackupEntry> Backups;
    std::string Selected;       // the selected ship's name
    std::string SelectedBackup; // in the backups list
    bool ShowingBackups = false;
    int Page = 0;
    std::string Message;
    // The thumbnail generation at the last rebuild; RefreshLibraryScreen compares it with the
    // current one.
    uint32_t Generation = 0;
    void (*Back)() = nullptr;
};

LibraryState State;

void Add(uint8_t style, int line, const std::string& text, int x, int y, void (*callback)(int),
         int32_t argument) {
    AssignButton(&QuorvaneGui, style, line, text.c_str(), static_cast<int16_t>(x), static_cast<int16_t>(y),
                 callback, argument);
}

// The line at the bottom: the last action's answer, else how saving goes.
std::string StatusLine() {
    const SaveStatus status = CurrentSaveStatus();
    // A failed save comes before the last action's answer, so the answer cannot cover the warning.
    if (status.Failed) return SaveFailureText(status);
    if (!State.Message.empty()) return State.Message;
    // Before the first good save LastGood is 0 and the result is empty; Rebuild then adds no
    // status label.
    return status.LastGood ? "Last saved at " + LocalTimeText(status.LastGood, "%H:%M") : "";
}

// The folder the screen lists.
const char* Folder() {
    return State.Blueprints ? BlueprintsFolder : SavesFolder;
}

// When the summary cannot be read, the row still shows the time saved, just without the numbers.
std::string Details(const ShipFileEntry& ship) {
    ShipSummary summary{};
    std::string text;
    if (State.Blueprints) {
        if (ReadShipSummary(Folder(), ship.Name, &summary))
            text = std::to_string(summary.Blocks) + " blocks, " + std::to_string(summary.Size[0]) + " x " +
                   std::to_string(summary.Size[1]) + " x " + std::to_string(summary.Size[2]) + ", ";
        return text + "saved " + LocalTimeText(ship.SavedAt, "%Y-%m-%d %H:%M");
    }
    if (ReadShipSummary(SavesFolder, ship.Name, &summary)) {
        char numbers[64];
        // The mass is divided by 1000 to give tonnes: 12340 is shown as "12.3 t".
        std::snprintf(numbers, sizeof numbers, "%u blocks, %.1f t, ", summary.Blocks, summary.Mass / 1000.0);
        text = numbers;
    }
    return text + "saved " + LocalTimeText(ship.SavedAt, "%Y-%m-%d %H:%M");
}

// The thumbnail of row r: the ship's picture when it is fresh, else the plain frame (and the
// worker is asked for the picture).
uint8_t ThumbnailOf(int row, const std::string& name) {
    // A stale or missing picture costs one request and a plain frame for now. When the worker
    // finishes, the generation changes, RefreshLibraryScreen rebuilds the page, and this test then
    // finds the picture fresh.
    if (!ThumbnailFresh(Folder(), name)) {
        RequestThumbnail(Folder(), name);
        return FrameStyle;
    }
    const std::string path = "../" + ThumbnailPath(Folder(), name);
    InitButtonStyle(ThumbnailStyle + row, path.c_str(), ThumbnailSize, ThumbnailSize, 255, 255, 255, 0, 0,
                    30);
    return static_cast<uint8_t>(ThumbnailStyle + row);
}

// Declared ahead because the button handlers below call it, while its body hands those same
// handlers to the buttons.
void Rebuild();

void SelectShip(int index) {
    // The index was stored in the button when the page was built and refers to State.Ships as it
    // was then; the check keeps a value outside the list from being used.
    if (index < 0 || index >= static_cast<int>(State.Ships.size())) return;
    State.Selected = State.Ships[index].Name;
    State.Message.clear();
    // A full rebuild is needed, not just a new highlight, because the backups list belongs to the
    // selected ship.
    Rebuild();
}

void SelectBackup(int index) {
    if (index < 0 || index >= static_cast<int>(State.Backups.size())) return;
    State.SelectedBackup = State.Backups[index].FileName;
    State.Message.clear();
    Rebuild();
}

void Scroll(int direction) {
    const int count = static_cast<int>(State.ShowingBackups ? State.Backups.size() : State.Ships.size());
    // Rounds up: 15 entries give (15 + 6) / 7 = 3 pages, so Page runs from 0 to 2. An empty list
    // still counts as one page, which keeps the clamp's upper bound at 0.
    const int pages = std::max(1, (count + Rows - 1) / Rows);
    // Direction 1, the up button, goes back a page; 0 goes forward.
    State.Page = std::clamp(State.Page + (direction == 1 ? -1 : 1), 0, pages - 1);
    Rebuild();
}

// Leaves the GUI for the chat line with a command typed, for the player to finish with a name.
void AskForName(const std::string& command) {
    // The GUI is left before the chat line opens. OpenChatWith shows the cursor and sets
    // UIModeChat, so running these steps after it would undo both.
    ShowMouseCursor(false);
    SetFlag(&CurrentPlayer.Reticle.ReticleFlags, GuiOpenBit, false);
    UIMode = UIModePlay;
    OpenChatWith(command, GetTime());
}

// Leaves the GUI after the press, as the options' save button does.
void CloseAfterPress() {
    // Only sets flags and leaves the buttons in place, so a handler that calls this does not
    // rebuild the screen as well.
    QuorvaneGui.GuiFlags |= GuiAllowToggleBit | GuiCloseAfterPressBit;
}

// Shows an action's answer on the screen's bottom line and in the message area, and logs it.
void Answer(const std::string& answer) {
    Info("Ship library: " + answer);
    ShowEditMessage(answer, GetTime());
    // Must be set before Rebuild, which draws the message through StatusLine.
    State.Message = answer;
}

void PressLoad(int) {
    if (State.Selected.empty()) return;
    std::string answer;
    const int done = LoadLibraryShip(State.Selected, &answer);
    Answer(answer);
    // After a failed load the screen stays open and is rebuilt to show the answer, with the same
    // ship still selected for another try.
    if (done)
        CloseAfterPress();
    else
        Rebuild();
}

void PressNew(int) {
    AskForName("/ship new ");
}

void PressDuplicate(int) {
    // The selected name is filled in and a space follows, so the player types only the new name:
    // with Scout selected the line reads "/ship copy Scout ".
    if (!State.Selected.empty()) AskForName("/ship copy " + State.Selected + " ");
}

void PressRename(int) {
    if (!State.Selected.empty()) AskForName("/ship rename " + State.Selected + " ");
}

void PressDelete(int) {
    if (State.Selected.empty()) return;
    std::string answer;
    DeleteLibraryShip(State.Selected, &answer);
    Answer(answer);
    // Cleared whether or not the ship was deleted; the answer tells which. Rebuild then selects
    // the first ship in the list.
    State.Selected.clear();
    Rebuild();
}

void PressBackups(int) {
    State.ShowingBackups = !State.ShowingBackups;
    // Ships and backups share one page number, so switching lists starts again at the first page.
    State.Page = 0;
    // Unlike ships, backups have no default selection: Restore does nothing until the player has
    // clicked one.
    State.SelectedBackup.clear();
    State.Message.clear();
    Rebuild();
}

void PressRestore(int) {
    if (State.SelectedBackup.empty()) return;
    std::string answer;
    RestoreLibraryBackup(State.SelectedBackup, &answer);
    Answer(answer);
    // Dropping the choice makes a second press do nothing until a backup is chosen again. The
    // backups list stays open and is read anew.
    State.SelectedBackup.clear();
    Rebuild();
}

// The blueprints screen's actions, through the /bp command as typed in the chat line.
void RunBlueprintCommand(const std::string& verb) {
    if (State.Selected.empty()) return;
    std::string answer;
    // Going through the command keeps the button and the typed /bp command on one path. After a
    // delete the selected name is left as it is; Rebuild drops it if the blueprint is no longer
    // listed.
    const int done = RunPlayerCommand("/bp " + verb + " " + State.Selected, GetTime(), &answer);
    State.Message = answer;
    // A loaded blueprint is in the clipboard: back to the game in paste mode to place it.
    if (done && verb == "load") {
        // The GUI closes after a successful load even when paste mode does not start; only the
        // message depends on it.
        if (EnterPasteMode(GetTime())) ShowEditMessage(answer + " - paste mode on", GetTime());
        CloseAfterPress();
    } else {
        Rebuild();
    }
}

void PressLoadBlueprint(int) {
    RunBlueprintCommand("load");
}

void PressDeleteBlueprint(int) {
    RunBlueprintCommand("delete");
}

void PressSaveClipboard(int) {
    AskForName("/bp save ");
}

void PressBack(int) {
    State.Message.clear();
    // Back may be null, in which case the press just clears the message.
    if (State.Back) State.Back();
}

// Builds the whole screen from State: the old buttons go, the lists are read again, a selection or
// page that no longer fits is corrected, and only then are the new buttons added. Handlers
// therefore change State first and call this last.
void Rebuild() {
    TearDownScreen();
    QuorvaneGui.Screen = State.Blueprints ? ScreenBlueprints : ScreenLibrary;
    QuorvaneGui.ScreenKind = 1;
    // Taken before the rows check their thumbnails, so a picture finished during the rebuild still
    // leads to another one.
    State.Generation = ThumbnailGeneration();
    State.Ships = ListShipFiles(Folder());
    // The selected ship may have been deleted or renamed since the last build. The selection then
    // falls to the first entry, and stays empty only when the list is empty.
    if (!State.Selected.empty() &&
        std::none_of(State.Ships.begin(), State.Ships.end(),
                     [](const ShipFileEntry& s) { return s.Name == State.Selected; }))
        State.Selected.clear();
    if (State.Selected.empty() && !State.Ships.empty()) State.Selected = State.Ships[0].Name;
    // Filled even while the ships are shown, so it always matches the selection. Blueprints have
    // no backups.
    State.Backups = State.Selected.empty() || State.Blueprints ? std::vector<BackupEntry>{}
                                                               : ListBackups(SavesFolder, State.Selected);
    const Ship* playing = PlayerShip();
    // Left empty for blueprints, so one that shares its name with the ship being played is not
    // marked "(playing)".
    const std::string current = playing && !State.Blueprints ? playing->FileName : "";

    Add(GuiStyle::Caption,
        State.ShowingBackups ? 0
        : State.Blueprints   ? LineBlueprints
                             : LineTitle,
        State.ShowingBackups ? "Backups of " + State.Selected : "", 0, 470, nullptr, 0);
    const int count = static_cast<int>(State.ShowingBackups ? State.Backups.size() : State.Ships.size());
    // Keeps the page valid when the list shrinks: on page 1 with 8 ships, deleting one leaves (7 -
    // 1) / 7 = 0, the first page. For an empty list -1 / 7 truncates to 0.
    State.Page = std::clamp(State.Page, 0, std::max(0, (count - 1) / Rows));
    for (int row = 0; row < Rows; row++) {
        // Row 2 of page 1 is entry 9. This index, not the row, goes to the button as its argument.
        const int index = State.Page * Rows + row;
        if (index >= count) break;
        // The seven rows run from y 350 down to 350 - 115 * 6 = -340, level with the two scroll
        // buttons.
        const int y = 350 - 115 * row;
        if (State.ShowingBackups) {
            const BackupEntry& backup = State.Backups[index];
            const bool chosen = backup.FileName == State.SelectedBackup;
            Add(chosen ? GuiStyle::ListButtonChosen : GuiStyle::ListButton, 0, backup.FileName, -450, y,
                SelectBackup, index);
            Add(LabelStyle, 0, "saved " + LocalTimeText(backup.Time, "%Y-%m-%d %H:%M:%S"), 0, y, nullptr, 0);
            continue;
        }
        const ShipFileEntry& ship = State.Ships[index];
        Add(ThumbnailOf(row, ship.Name), 0, "", -800, y, nullptr, 0);
        const bool chosen = ship.Name == State.Selected;
        Add(chosen ? GuiStyle::ListButtonChosen : GuiStyle::ListButton, 0,
            ship.Name + (ship.Name == current ? " (playing)" : ""), -560, y, SelectShip, index);
        Add(LabelStyle, 0, Details(ship), -100, y, nullptr, 0);
    }
    if (count == 0)
        Add(LabelStyle, 0,
            State.ShowingBackups ? "no backups yet"
            : State.Blueprints   ? "no blueprints yet: copy blocks (left Ctrl + C), then Save Clipboard"
                                 : "no ships yet",
            -300, 300, nullptr, 0);
    // Exactly seven entries fit on one page and need no scroll buttons.
    if (count > Rows) {
        Add(GuiStyle::ScrollUp, 0, "", -900, 350, Scroll, 1);
        Add(GuiStyle::ScrollDown, 0, "", -900, -340, Scroll, 0);
    }
    constexpr int x = 700;
    if (State.Blueprints) {
        Add(GuiStyle::ListButton, LineLoad, "", x, 350, PressLoadBlueprint, 0);
        Add(GuiStyle::ListButton, LineSaveClipboard, "", x, 270, PressSaveClipboard, 0);
        Add(GuiStyle::ListButton, LineDelete, "", x, 190, PressDeleteBlueprint, 0);
    } else if (State.ShowingBackups) {
        Add(GuiStyle::ListButton, LineRestore, "", x, 350, PressRestore, 0);
    } else {
        Add(GuiStyle::ListButton, LineLoad, "", x, 350, PressLoad, 0);
        Add(GuiStyle::ListButton, LineNew, "", x, 270, PressNew, 0);
        Add(GuiStyle::ListButton, LineDuplicate, "", x, 190, PressDuplicate, 0);
        Add(GuiStyle::ListButton, LineRename, "", x, 110, PressRename, 0);
        Add(GuiStyle::ListButton, LineDelete, "", x, 30, PressDelete, 0);
    }
    // Present in both library lists, since the same button switches to the backups and back; the
    // chosen style shows that the backups are open.
    if (!State.Blueprints)
        Add(State.ShowingBackups ? GuiStyle::ListButtonChosen : GuiStyle::ListButton, LineBackups, "", x, -50,
            PressBackups, 0);
    Add(GuiStyle::ListButton, LineBack, "", x, -400, PressBack, 0);
    const std::string status = StatusLine();
    if (!status.empty()) Add(LabelStyle, 0, status, 0, -480, nullptr, 0);
    HighlightButton();
}

} // namespace

namespace {

// Both setup functions call this before Rebuild, which uses these two styles. The thumbnail styles
// are set row by row in ThumbnailOf.
void MakeStyles() {
    InitButtonStyle(LabelStyle, "graphics/misc/clear.png", 1, 1, 210, 210, 210, StyleDecoration, 0, 26);
    InitButtonStyle(FrameStyle, nullptr, ThumbnailSize, ThumbnailSize, 85, 85, 85, 0, SolidColourOffset, 255);
}

} // namespace

void SetupBlueprintsScreen(void (*back)()) {
    MakeStyles();
    // The reset also clears Back and Blueprints, so both must be set after it.
    State = LibraryState{};
    State.Blueprints = true;
    State.Back = back;
    Rebuild();
}

void SetupLibraryScreen(void (*back)()) {
    MakeStyles();
    const Ship* playing = PlayerShip();
    State = LibraryState{};
    State.Back = back;
    if (playing) State.Selected = playing->FileName;
    // Built twice on purpose: the first build fills State.Ships, the loop finds the page in it
    // (entry 9 is on page 1), and the second build shows that page.
    Rebuild();
    // The page of the ship being played.
    for (size_t i = 0; i < State.Ships.size(); i++)
        if (State.Ships[i].Name == State.Selected) State.Page = static_cast<int>(i) / Rows;
    Rebuild();
}

void RefreshLibraryScreen() {
    if (UIMode != UIModeScreen ||
        (QuorvaneGui.Screen != ScreenLibrary && QuorvaneGui.Screen != ScreenBlueprints))
        return;
    // Called every frame, so the folder is read again only when the generation has changed. Page,
    // selection and message survive the rebuild.
    if (ThumbnailGeneration() != State.Generation) Rebuild();
}
