// The player's building in the game; see editing.h.
#include "player/editing.h"

#include <cctype>
#include <mutex>
#include <utility>

#include "core/log.h"
#include "edit/commands.h"
#include "edit/editor.h"
#include "persistence/tightsave.h"
#include "player/network.h"
#include "player/player.h"
#include "ship/world.h"

namespace {

std::mutex MessageMutex;
std::string MessageText;
double MessageUntil = 0.0;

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

// On a server a command runs there with the player's state kept there; its answer comes back as
// a network line. The commands that would change which ship is shown are refused here.
int SendPlayerCommand(const std::string& line, double now, std::string* answer) {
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

} // namespace

int RunPlayerCommand(const std::string& line, double now, std::string* answer) {
    if (NetworkShowsServerShip()) return SendPlayerCommand(line, now, answer);
    CommandContext context = PlayerContext();
    std::string text;
    const int ok = RunCommand(line, &context, &text);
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

bool CurrentEditMessage(double now, std::string* text) {
    // What the server sent (chat lines, answers) shows here too, the newest last.
    for (std::string line; TakeNetworkLine(&line);) {
        Info("Server: " + line);
        ShowEditMessage(line, now);
    }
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
