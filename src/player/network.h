// The game's side of multiplayer: one session with a server at a time, run by a network thread
// of its own, the only one to touch the connection (net/client). Once the server's ship has
// arrived it takes the place of the player's ship in the world (the local ship is saved, then
// waits aside untouched and unsaved, and comes back when the session ends); from then on the player's
// placements, removals, commands, undos and chat lines go to the server as messages, and the
// server's edits are applied to the shown ship in the server's order. The other players' states
// are kept with the time they came, so that they can be drawn interpolated; they are no ships,
// so the ship finder never sees them. The server's copy of the player's clipboard is kept here
// (blueprints and the paste ghost use it). Everything the other threads read of the session is
// copied under the session's own mutex, taken last.
// Depends on core/locks, core/log, edit/editor, net/client, net/protocol, persistence/saveworker,
// persistence/tightsave, player/player, ship/world and ship/stats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/client.h"

// The session as the Multiplayer screen shows it.
struct NetworkStatus {
    bool Running = false; // a session is under way (connecting, loading or playing)
    ClientPhase Phase = ClientPhase::Lost;
    std::string Text;                 // "Connecting…", "Wrong password", "Lost connection", ...
    uint32_t Received = 0, Total = 0; // bytes of the ship stream so far, of all
    std::string Server;               // the address asked for
    std::string Name;                 // the name the server gave the player
    size_t Players = 0;               // the other players on the server
};

// Another player as drawn: where it is at the time asked for, between the two states that
// came around it (ship-relative blocks; yaw and pitch in radians).
struct ShownPlayer {
    uint32_t Id = 0;
    std::string Name;
    float Position[3] = {0, 0, 0};
    float Yaw = 0, Pitch = 0;
};

// Starts a session with the server at address (host[:port]) as name; password empty when none.
// A session already under way ends first. 0 with the reason in *why when the address is
// malformed; anything later (no answer, a refusal) shows in the status.
int StartNetworkSession(const std::string& address, const std::string& name, const std::string& password,
                        std::string* why);
// Ends the session: disconnects and puts the player's own ship back. Waits for the network
// thread; nothing happens when no session runs.
void StopNetworkSession();
NetworkStatus CurrentNetworkStatus();
// True while the server's ship is the one shown: edits go to the server and the local ship must
// not be saved (it is not the one in the world).
bool NetworkShowsServerShip();

// The player's actions while the server's ship is shown, queued for the network thread. held is
// the block in hand (rotation 0 automatic, or a facing); cell the free cell, target the aimed
// one, position the player's ship-relative position.
void SendPlacement(const Block& held, const uint16_t cell[3], const uint16_t target[3],
                   const float position[3]);
void SendRemoval(const uint16_t cell[3]);
// A command line ("/set Steel HullPlating", "/undo"); its answer comes back as a network line.
void SendCommandLine(const std::string& line);
// Whether a command line sent this session still waits for the server's answer; once none does,
// the server's clipboard as the last of them left it is here (ServerClipboardCopy).
bool CommandsAwaitingAnswer();
void SendChatLine(const std::string& text);

// Sends cells for the player's clipboard on the server (a blueprint loaded from this game's own
// files); the server answers with the clipboard as it then is. 0 with why filled in when the
// server would refuse them (too many blocks, too large a box, too many bytes).
int SendClipboard(const Clipboard& clipboard, std::string* why);
// The copy of the player's clipboard on the server, as it last sent it: null before it sent one.
// Withheld when the server's clipboard was too large to send; Changes counts the copies received,
// so that a reader sees when it changed.
struct ServerClipboard {
    std::shared_ptr<const Clipboard> Copied;
    bool Withheld = false;
    uint64_t Changes = 0;
};
ServerClipboard ServerClipboardCopy();

// The next line the server sent (chat as "Name: text", answers, the session's own news such as
// "Lost connection"), oldest first; false when none is waiting.
bool TakeNetworkLine(std::string* line);
// The other players at clock time now, each between its two states around now minus the
// interpolation delay (the newest when they are older).
std::vector<ShownPlayer> OtherPlayersAt(double now);

// How far behind the newest state the other players are drawn, in seconds: about one and a half
// state periods, so that there is nearly always a state on either side.
inline constexpr double InterpolationDelay = 0.1;

// Interpolates between two states taken at times t0 and t1 (t0 < t1) for time t, clamped to the
// pair; the yaw turns the short way round.
ShownPlayer InterpolateStates(const PlayerState& a, double t0, const PlayerState& b, double t1, double t);
