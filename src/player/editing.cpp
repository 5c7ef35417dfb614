// The player's building in the game; see editing.h.
#include "player/editing.h"

#include <ctime>
#include <mutex>

#include "core/log.h"
#include "edit/commands.h"
#include "edit/editor.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "player/player.h"
#include "player/shiplibrary.h"
#include "ship/world.h"

namespace {

std::mutex MessageMutex;
std::string MessageText;
double MessageUntil = 0.0;

// The local time of day as HH:MM.
std::string ClockTime(time_t when) {
    struct tm local {};
    localtime_r(&when, &local);
    char text[16];
    strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

bool NonZero(const uint16_t cell[3]) {
    return cell[0] != 0 || cell[1] != 0 || cell[2] != 0;
}

// The command context of the player: the ship, the editing state and the reticle's aim.
CommandContext PlayerContext() {
    CommandContext context;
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

// True when line is the command word (after its "/") followed by a blank or nothing; rest is
// what follows.
bool IsCommand(const std::string& line, const char* word, std::string* rest) {
    const std::string head = std::string("/") + word;
    if (line.compare(0, head.size(), head) != 0) return false;
    if (line.size() > head.size() && line[head.size()] != ' ') return false;
    *rest = line.substr(head.size());
    return true;
}

} // namespace

int RunPlayerCommand(const std::string& line, double now, std::string* answer) {
    std::string text, rest;
    int ok = 0;
    if (IsCommand(line, "ship", &rest)) {
        ok = RunShipCommand(rest, &text);
    } else {
        CommandContext context = PlayerContext();
        ok = RunCommand(line, &context, &text);
    }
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
        return RunPlayerCommand("/paste", now);
    default:
        return 0;
    }
}

std::string SaveFailureText(const SaveStatus& status) {
    return "Could not save: " + status.Reason + " - " +
           (status.LastGood ? "your last good save is from " + ClockTime(status.LastGood)
                            : "nothing was saved in this run yet");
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

bool CurrentEditMessage(double now, std::string* text) {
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
