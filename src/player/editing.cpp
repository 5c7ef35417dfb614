// The player's building in the game; see editing.h.
#include "player/editing.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/locks.h"
#include "core/log.h"
#include "core/util.h"
#include "edit/commands.h"
#include "edit/editor.h"
#include "edit/mirror.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "player/collision.h"
#include "player/mirrorput.h"
#include "player/network.h"
#include "player/player.h"
#include "player/shiplibrary.h"
#include "ship/world.h"

namespace {

std::mutex MessageMutex;
std::string MessageText;
double MessageUntil = 0.0;

// Paste mode: on or off, and its HUD mark, under its own mutex (taken last).
std::atomic<bool> Pasting{false};
std::mutex PasteMutex;
std::string PasteMark;

// The local time of day as HH:MM.
std::string ClockTime(time_t when) {
    return LocalTimeText(when, "%H:%M");
}

bool NonZero(const uint16_t cell[3]) {
    return cell[0] != 0 || cell[1] != 0 || cell[2] != 0;
}

// Whether the player's body fills the cell: no block, nor mirrored copy, goes there.
bool CellInPlayer(const uint16_t cell[3]) {
    const Being& b = CurrentPlayer.Being;
    const float body[3] = {b.ShipRelX, b.ShipRelY, b.ShipRelZ};
    const int32_t c[3] = {cell[0], cell[1], cell[2]};
    return PlayerBodyInCell(body, c);
}

// /place and /remove in the game: as the hand, keeping the player's body out.
int PlayerHand(const HandAction& action, Ship* ship, std::string* note) {
    HandAction a = action;
    a.CellInPlayer = CellInPlayer;
    return HandActionWithSymmetry(a, ship, note);
}

// Logs an answer that no command gave and shows it in the message area.
void Answer(const std::string& text, double now) {
    Info(text);
    ShowEditMessage(text, now);
}

// The command context of the player: the ship, the editing state and the reticle's aim.
CommandContext PlayerContext() {
    CommandContext context;
    context.Hand = PlayerHand;
    context.ship = PlayerShip();
    context.editor = &PlayerEditor;
    context.Save = QuorvaneShipSaveTight;
    const struct Reticle aim = CurrentPlayer.Reticle;
    if (!context.ship || (aim.ReticleFlags & ReticleOffBit)) return context;
    context.HasAimedBlock = ShipTest(aim.Target[0], aim.Target[1], aim.Target[2], context.ship);
    for (int a = 0; a < 3; a++)
        context.AimedBlock[a] = aim.Target[a];
    context.HasFreeCell = NonZero(aim.PlaceCell) && !(aim.ReticleFlags & BlockedBit) &&
                          !ShipTest(aim.PlaceCell[0], aim.PlaceCell[1], aim.PlaceCell[2], context.ship);
    for (int a = 0; a < 3; a++)
        context.FreeCell[a] = aim.PlaceCell[a];
    return context;
}

// The first word of a command line and the one after it, in lower case, without the "/".
std::pair<std::string, std::string> CommandWords(const std::string& line) {
    std::string words[2];
    size_t at = line.find_first_not_of(" /");
    for (std::string& word : words) {
        if (at == std::string::npos) break;
        const size_t end = line.find(' ', at);
        word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
    }
    return {words[0], words[1]};
}

} // namespace

std::string NetworkCommandRefusal(const std::string& line) {
    const auto [word, next] = CommandWords(line);
    if (word != "ship") return "";
    if (next == "load" || next == "new" || next == "rename" || next == "copy")
        return "/ship " + next + " is not available while connected to a server; leave it first";
    return "";
}

namespace {

// The server does not know where the player aims: the commands that take the aimed block or the
// free cell when given no cell (/pos1, /pos2, /paste) get the reticle's cell written out.
std::string WithAim(const std::string& line) {
    const auto [word, next] = CommandWords(line);
    if (!next.empty()) return line;
    const CommandContext context = PlayerContext();
    const auto withCell = [&line](const uint16_t* cell) {
        return line + " " + std::to_string(cell[0]) + " " + std::to_string(cell[1]) + " " +
               std::to_string(cell[2]);
    };
    if ((word == "pos1" || word == "pos2") && context.HasAimedBlock) return withCell(context.AimedBlock);
    if (word == "paste" && context.HasFreeCell) return withCell(context.FreeCell);
    return line;
}

// What the server sent (chat lines, answers, "Lost connection") shows in the message area too,
// the newest last.
void ShowNetworkLines(double now) {
    for (std::string line; TakeNetworkLine(&line);) {
        Info("Server: " + line);
        ShowEditMessage(line, now);
    }
}

// A /bp save typed while commands sent before it still wait for the server's answer (a /copy
// whose clipboard is on its way): it runs once they are answered.
struct WaitingBlueprintSave {
    std::string Line; // empty: none waits
    double Since = 0.0;
};
std::mutex WaitingSaveMutex;
WaitingBlueprintSave WaitingSave;

// /bp on a server: blueprints are this game's own files. save writes the copy of the player's
// clipboard on the server that it last sent, load reads a blueprint and sends its cells to the
// server for the player's clipboard there, list and delete act on the folder here. A save waits
// while commands sent before it are unanswered, so that it keeps what they left in the clipboard.
int RunServerBlueprintCommand(const std::string& line, double now, std::string* answer) {
    const bool save = CommandWords(line).second == "save";
    if (save && CommandsAwaitingAnswer()) {
        bool replaced;
        {
            std::lock_guard<std::mutex> lock(WaitingSaveMutex);
            replaced = !WaitingSave.Line.empty();
            WaitingSave = WaitingBlueprintSave{line, now};
        }
        const std::string text = std::string("The blueprint is saved once the server has answered the "
                                             "commands sent before it") +
                                 (replaced ? " (in place of the save that waited)" : "");
        Info(line + ": " + text);
        ShowEditMessage(text, now);
        if (answer) *answer = text;
        return 1;
    }
    const ServerClipboard server = ServerClipboardCopy();
    EditorState scratch;
    if (server.Copied) scratch.Copied = *server.Copied;
    CommandContext context = PlayerContext();
    context.editor = &scratch;
    std::string text, why;
    int ok = 0;
    if (server.Withheld && save) {
        text = "The server's clipboard is too large to be sent here, so it cannot be kept as a blueprint";
    } else {
        ok = RunCommand(line, &context, &text);
    }
    if (ok && scratch.CopiedChanges != 0 && !SendClipboard(scratch.Copied, &why)) {
        ok = 0;
        text = "The blueprint is too large for the server's clipboard: " + why;
    }
    Info(line + ": " + text);
    ShowEditMessage(text, now);
    if (answer) *answer = text;
    return ok;
}

// On a server a command runs there with the player's state kept there; its answer comes back as
// a network line. The commands that would change which ship is shown are refused here; /bp runs
// here on this game's own files.
int SendPlayerCommand(const std::string& line, double now, std::string* answer) {
    if (CommandWords(line).first == "bp") return RunServerBlueprintCommand(line, now, answer);
    std::string text = NetworkCommandRefusal(line);
    const bool refused = !text.empty();
    if (refused) {
        ShowEditMessage(text, now);
    } else {
        SendCommandLine(WithAim(line));
        text = "sent to the server";
    }
    Info(line + ": " + text);
    if (answer) *answer = text;
    return refused ? 0 : 1;
}

// True when line is the command word (after its "/") followed by a blank or nothing; rest is
// what follows.
bool IsCommand(const std::string& line, const char* word, std::string* rest) {
    const std::string head = std::string("/") + word;
    if (line.compare(0, head.size(), head) != 0) return false;
    if (line.size() > head.size() && line[head.size()] != ' ') return false;
    *rest = line.substr(head.size());
    return true;
}

// The copies of the server's clipboard the ghost was last drawn from.
std::atomic<uint64_t> GhostServerChanges{0};

// Copies the clipboard for the ghost and writes the HUD's mark from it.
void PublishPasteGhost() {
    // On a server the clipboard that is pasted is the one the server keeps, drawn from the copy
    // the server last sent: this game's own one is not drawn in its place.
    auto cells = std::make_shared<std::vector<ClipboardCell>>();
    bool withheld = false;
    if (!NetworkShowsServerShip()) {
        std::lock_guard<std::mutex> lock(PlayerEditor.Mutex);
        *cells = PlayerEditor.Copied.Cells;
    } else {
        const ServerClipboard server = ServerClipboardCopy();
        GhostServerChanges = server.Changes;
        withheld = server.Withheld;
        if (server.Copied) *cells = server.Copied->Cells;
    }
    std::string mark = "PASTE";
    if (!cells->empty()) {
        int low[3] = {cells->front().DX, cells->front().DY, cells->front().DZ};
        int high[3] = {low[0], low[1], low[2]};
        for (const ClipboardCell& c : *cells) {
            const int d[3] = {c.DX, c.DY, c.DZ};
            for (int a = 0; a < 3; a++) {
                low[a] = std::min(low[a], d[a]);
                high[a] = std::max(high[a], d[a]);
            }
        }
        mark += " " + std::to_string(high[0] - low[0] + 1) + " x " + std::to_string(high[1] - low[1] + 1) +
                " x " + std::to_string(high[2] - low[2] + 1) + ", " + std::to_string(cells->size()) +
                (cells->size() == 1 ? " block" : " blocks");
    } else if (withheld) {
        mark += " (the server's clipboard, too large to show)";
    } else {
        mark += " (empty clipboard)";
    }
    {
        std::lock_guard<std::mutex> lock(PasteMutex);
        PasteMark = mark;
    }
    std::lock_guard<std::mutex> shown(PlayerEditor.ShownMutex);
    PlayerEditor.ShownPaste = std::move(cells);
}

} // namespace

int RunPlayerCommand(const std::string& line, double now, std::string* answer) {
    if (NetworkShowsServerShip()) return SendPlayerCommand(line, now, answer);
    std::string text, rest;
    int ok = 0;
    if (IsCommand(line, "ship", &rest)) {
        ok = RunShipCommand(rest, &text);
    } else {
        CommandContext context = PlayerContext();
        ok = RunCommand(line, &context, &text);
    }
    // A command may have changed the clipboard (/rotate, /copy, /bp load): the ghost follows.
    if (ok && Pasting) PublishPasteGhost();
    Info(line + ": " + text);
    ShowEditMessage(text, now);
    if (answer) *answer = text;
    return ok;
}

bool IsEditKey(int32_t key) {
    return key == 'Z' || key == 'Y' || key == 'X' || key == 'C' || key == 'V';
}

int EditKeyPressed(int32_t key, bool shift, double now) {
    switch (key) {
    case 'Z':
        return RunPlayerCommand(shift ? "/redo" : "/undo", now);
    case 'Y':
        return RunPlayerCommand("/redo", now);
    case 'X':
        return RunPlayerCommand("/cut", now);
    case 'C':
        return RunPlayerCommand("/copy", now);
    case 'V':
        return EnterPasteMode(now);
    default:
        return 0;
    }
}

bool IsMirrorKey(int32_t key) {
    return key >= '0' && key <= '9';
}

int MirrorKeyPressed(int32_t key, bool shift, double now) {
    if (key == '0') return RunPlayerCommand("/mirror off", now);
    if (key < '1' || key > '3') return 0;
    const int axis = key - '1';
    const std::string name(1, static_cast<char>('x' + axis));
    const CommandContext context = PlayerContext();
    if (!context.ship || !context.HasAimedBlock) {
        Answer("Aim at a block to set the " + name + " plane", now);
        return 0;
    }
    const MirrorPlane plane = ShipMirrorPlanes(context.ship).Axis[axis];
    const uint16_t* target = context.AimedBlock;
    if (!shift) {
        if (plane.Active && !plane.Even && plane.Coord == target[axis])
            return RunPlayerCommand("/mirror " + name + " off", now);
        return RunPlayerCommand("/mirror " + name + " " + std::to_string(target[axis]), now);
    }
    // The aimed face: the free cell in front of it lies one step out along its normal.
    const struct Reticle aim = CurrentPlayer.Reticle;
    int normal[3], across = -1;
    for (int a = 0; a < 3; a++) {
        normal[a] = aim.PlaceCell[a] - target[a];
        if (normal[a] != 0) across = a;
    }
    if (!NonZero(aim.PlaceCell) || across < 0 || std::abs(normal[across]) != 1) {
        Answer("Aim at a face to put the " + name + " plane on it", now);
        return 0;
    }
    if (across != axis) {
        Answer("The aimed face is not perpendicular to the " + name + " axis", now);
        return 0;
    }
    const int coord = normal[axis] > 0 ? target[axis] : target[axis] - 1;
    if (plane.Active && plane.Even && plane.Coord == coord)
        return RunPlayerCommand("/mirror " + name + " off", now);
    return RunPlayerCommand("/mirror " + name + " " + std::to_string(coord) + " even", now);
}

std::string MirrorPlanesHudText() {
    const Ship* ship = PlayerShip();
    if (!ship) return "";
    const MirrorPlanes planes = ShownMirrorPlanes(ship);
    return ActiveMirrorPlanes(planes) ? "Mirror: " + DescribeMirrorPlanes(planes) : "";
}

int PlaceWithSymmetry(Block held, const float player[3], const uint16_t cell[3], const uint16_t target[3],
                      Ship* ship) {
    HandAction action;
    action.Held = held;
    for (int a = 0; a < 3; a++) {
        action.Player[a] = player[a];
        action.Cell[a] = cell[a];
        action.Target[a] = target[a];
    }
    action.CellInPlayer = CellInPlayer;
    return MirroredHandAction(action, ShipMirrorPlanes(ship), ship);
}

int RemoveWithSymmetry(const uint16_t cell[3], Ship* ship) {
    HandAction action;
    action.Place = false;
    for (int a = 0; a < 3; a++)
        action.Cell[a] = action.Target[a] = cell[a];
    return MirroredHandAction(action, ShipMirrorPlanes(ship), ship);
}

std::string SaveFailureText(const SaveStatus& status) {
    return "Could not save: " + status.Reason + " - " +
           (status.LastGood ? "your last good save is from " + ClockTime(status.LastGood)
                            : "nothing was saved in this run yet");
}

void RunWaitingBlueprintSave(double now) {
    std::string line;
    {
        std::lock_guard<std::mutex> lock(WaitingSaveMutex);
        if (WaitingSave.Line.empty()) return;
        const bool connected = NetworkShowsServerShip();
        const bool awaiting = connected && CommandsAwaitingAnswer();
        if (awaiting && now - WaitingSave.Since < BlueprintSaveWaitSeconds) return;
        line = std::move(WaitingSave.Line);
        WaitingSave = WaitingBlueprintSave{};
        if (awaiting || !connected) {
            // After the session's own news ("Lost connection"), so that this shows last.
            ShowNetworkLines(now);
            const std::string text = std::string("The blueprint was not saved: ") +
                                     (connected ? "the server did not answer the commands sent before it"
                                                : "the connection ended before the server answered");
            Warn(line + ": " + text);
            ShowEditMessage(text, now);
            return;
        }
    }
    RunServerBlueprintCommand(line, now, nullptr);
}

void ShowNewSaveFailures(double now) {
    static uint64_t shown = 0;
    const SaveStatus status = CurrentSaveStatus();
    if (status.Failures == shown) return;
    shown = status.Failures;
    if (status.Failed) ShowEditMessage(SaveFailureText(status), now);
}

int MarkSelectionCorner(double now) {
    bool first = false, second = false;
    {
        std::lock_guard<std::mutex> lock(PlayerEditor.Mutex);
        first = PlayerEditor.Box.Set[0];
        second = PlayerEditor.Box.Set[1];
    }
    if (first && !second) return RunPlayerCommand("/pos2", now);
    std::string answer;
    if (!RunPlayerCommand("/pos1", now, &answer)) return 0;
    if (!second) return 1;
    {
        std::lock_guard<std::mutex> lock(PlayerEditor.Mutex);
        PlayerEditor.Box.Set[1] = false;
        std::lock_guard<std::mutex> shown(PlayerEditor.ShownMutex);
        PlayerEditor.Shown = PlayerEditor.Box;
    }
    ShowEditMessage(answer.substr(0, answer.find(';')) + "; the box starts again", now);
    return 1;
}

bool PasteModeActive() {
    return Pasting;
}

int EnterPasteMode(double now) {
    bool filled;
    if (NetworkShowsServerShip()) {
        // The server sends the clipboard whenever it changes; none sent yet is an empty one.
        const ServerClipboard server = ServerClipboardCopy();
        filled = server.Withheld || (server.Copied && server.Copied->Filled);
    } else {
        std::lock_guard<std::mutex> lock(PlayerEditor.Mutex);
        filled = PlayerEditor.Copied.Filled;
    }
    if (!filled) {
        Answer("The clipboard is empty: copy (left Ctrl + C) or cut first", now);
        return 0;
    }
    Pasting = true;
    PublishPasteGhost();
    Answer("Paste mode: the main button pastes, the wheel turns (left Alt: about x, left Ctrl: about z), "
           "Esc or the secondary button leaves",
           now);
    return 1;
}

void LeavePasteMode(double now) {
    if (!Pasting.exchange(false)) return;
    {
        std::lock_guard<std::mutex> shown(PlayerEditor.ShownMutex);
        PlayerEditor.ShownPaste.reset();
    }
    Answer("Paste mode left", now);
}

int PasteTurnAxis(bool alt, bool ctrl) {
    return ctrl ? 2 : alt ? 0 : 1;
}

int TurnPasteClipboard(bool up, bool alt, bool ctrl, double now) {
    if (!Pasting) return 0;
    const int axis = PasteTurnAxis(alt, ctrl);
    const std::string line = std::string("/rotate ") + static_cast<char>('x' + axis) + (up ? " 1" : " -1");
    // On a server the line goes there and turns the server's clipboard.
    return RunPlayerCommand(line, now);
}

int PlacePaste(double now) {
    if (!Pasting) return 0;
    // The cell the hand would place into, also while the reticle is hidden (F3).
    const struct Reticle aim = CurrentPlayer.Reticle;
    const uint16_t* cell = aim.PlaceCell;
    const Ship* ship = PlayerShip();
    bool occupied = false;
    if (ship && NonZero(cell)) {
        std::shared_lock<std::shared_mutex> tree(ShipSwapMutex);
        occupied = ShipTest(cell[0], cell[1], cell[2], ship);
    }
    if (!ship || !NonZero(cell) || (aim.ReticleFlags & (BlockedBit | TooFastBit)) || occupied) {
        Answer("Aim at a free cell to paste into", now);
        return 0;
    }
    return RunPlayerCommand("/paste " + std::to_string(cell[0]) + " " + std::to_string(cell[1]) + " " +
                                std::to_string(cell[2]),
                            now);
}

std::string PasteModeHudText() {
    if (!Pasting) return "";
    std::lock_guard<std::mutex> lock(PasteMutex);
    return PasteMark;
}

bool CurrentEditMessage(double now, std::string* text) {
    ShowNetworkLines(now);
    // The server's clipboard changed (a /rotate, /copy or blueprint sent came back): the ghost
    // follows.
    if (Pasting && NetworkShowsServerShip() && ServerClipboardCopy().Changes != GhostServerChanges)
        PublishPasteGhost();
    std::lock_guard<std::mutex> lock(MessageMutex);
    if (MessageText.empty() || now >= MessageUntil) return false;
    *text = MessageText;
    return true;
}

void ShowEditMessage(const std::string& text, double now) {
    std::lock_guard<std::mutex> lock(MessageMutex);
    MessageText = text;
    MessageUntil = now + EditMessageSeconds;
}
