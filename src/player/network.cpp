// The game's multiplayer session; see network.h.
#include "player/network.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "core/locks.h"
#include "core/log.h"
#include "edit/editor.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "player/player.h"
#include "render/window.h"
#include "ship/stats.h"
#include "ship/world.h"

namespace {

constexpr double StatePeriod = 1.0 / 15.0;
constexpr float DegreesToRadians = 0.017453292f;
constexpr double Pi = 3.14159265358979323846;
// States older than this are dropped from a player's samples (a few periods are enough).
constexpr size_t SamplesKept = 8;

struct Sample {
    double Time;
    PlayerState State;
};

struct Remote {
    std::string Name;
    std::deque<Sample> Samples; // oldest first
};

// Guards everything below but the thread handle and the ship slot; taken last.
std::mutex SessionMutex;
NetworkStatus Status;
std::deque<Message> Outgoing;
std::deque<std::string> Lines;
std::map<uint32_t, Remote> Remotes;
ServerClipboard Copied;
uint64_t ClipboardsSeen = 0; // the client's ClipboardsReceived when Copied was last renewed
// Command lines queued for the server this session (each Command message carries its number)
// and the highest number its answers have carried so far.
uint32_t CommandsSent = 0, CommandsAnswered = 0;

// The main thread starts and joins the network thread.
std::thread NetworkThread;
std::atomic<bool> StopAsked{false};
std::atomic<bool> ServerShipShown{false};
// The ship the stream loads into; while the server's ship is shown, the player's own ship waits
// here. Only the network thread touches it (under the world's locks for the swaps).
Ship Aside{};

// Keeps a line for the chat area with SessionMutex held; the newest 50 wait to be shown.
void AddLineLocked(const std::string& line) {
    Lines.push_back(line);
    while (Lines.size() > 50)
        Lines.pop_front();
}

void AddLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(SessionMutex);
    AddLineLocked(line);
}

// Queues a message with SessionMutex held. The queue waits while the ship streams in or the
// network thread is held up; past 256 waiting actions a new one is not sent and the player is told
// (dropping an older one instead would lose an edit the player saw go out without a word).
void QueueLocked(Message message) {
    if (Outgoing.size() >= 256) {
        AddLineLocked("Not sent: the last 256 actions are still waiting to go to the server");
        return;
    }
    Outgoing.push_back(std::move(message));
}

void Queue(Message message) {
    std::lock_guard<std::mutex> lock(SessionMutex);
    if (Status.Running) QueueLocked(std::move(message));
}

// Recomputes the player's ship-relative position after the ship at its index changed.
void FollowShip(const Ship& ship) {
    Being& being = CurrentPlayer.Being;
    being.ShipRelX = WorldToShipCells(being.PositionX - ship.PositionX);
    being.ShipRelY = WorldToShipCells(being.PositionY - ship.PositionY);
    being.ShipRelZ = WorldToShipCells(being.PositionZ - ship.PositionZ);
}

// Swaps the loaded server's ship with the player's ship, placed in front of the player as a
// loaded save is at start-up. The player's editing lock, then the world's, so that no edit, parse
// or movement sees half a swap.
bool ShowServerShip(NetClient* client, const std::string& address) {
    if (!Aside.Statistics) Aside.Statistics = CalculateShipStatistics(&Aside);
    // The own ship is saved as it is before it waits aside, so that nothing built alone is lost
    // should the game end without its shutdown while on the server.
    if (Ship* own = PlayerShip()) QueueShipSave(own);
    std::lock_guard<std::mutex> edit(PlayerEditor.Mutex);
    std::lock_guard<std::mutex> parse(ParseMutex);
    std::lock_guard<std::mutex> speed(PlayerSpeedMutex);
    Ship* own = PlayerShip();
    if (!own) return false;
    const Being& being = CurrentPlayer.Being;
    Aside.Index = own->Index;
    Aside.FileName = "server " + address;
    PlaceShipAheadOf(being.PositionX, being.PositionY, being.PositionZ, &Aside);
    SwapShipRecords(own, &Aside);
    client->ShipModel = own;
    FollowShip(*own);
    ServerShipShown = true;
    return true;
}

// Puts the player's own ship back and frees the server's.
void ShowOwnShip(NetClient* client) {
    if (!ServerShipShown) return;
    {
        std::lock_guard<std::mutex> edit(PlayerEditor.Mutex);
        std::lock_guard<std::mutex> parse(ParseMutex);
        std::lock_guard<std::mutex> speed(PlayerSpeedMutex);
        Ship* shown = PlayerShip();
        if (shown) {
            SwapShipRecords(shown, &Aside);
            FollowShip(*shown);
        }
        ServerShipShown = false;
    }
    client->ShipModel = &Aside;
    // The swap waited for the readers that walk the shown tree without ParseMutex: none is
    // still on the server's tree.
    FreeShip(&Aside);
    Aside = Ship{};
}

// Copies what the other threads read: the phase, the stream's progress, the lines, the players.
void Publish(NetClient* client, double now) {
    std::lock_guard<std::mutex> lock(SessionMutex);
    Status.Phase = client->Phase;
    Status.Text = client->Status;
    Status.Received = static_cast<uint32_t>(client->Stream.size());
    Status.Total = client->StreamTotal;
    if (client->Phase == ClientPhase::Playing) Status.Received = Status.Total;
    Status.Name = client->Name;
    Status.Players = client->Players.size() - client->Players.count(client->Id);
    for (const std::string& line : client->Lines)
        AddLineLocked(line);
    client->Lines.clear();
    if (client->ClipboardsReceived != ClipboardsSeen) {
        ClipboardsSeen = client->ClipboardsReceived;
        Copied.Copied = std::make_shared<const Clipboard>(client->Copied);
        Copied.Withheld = client->CopiedWithheld;
        Copied.Changes++;
    }
    // After the clipboard: an answer counted here finds the clipboard its command changed.
    CommandsAnswered = client->AnsweredSerial;
    for (auto it = Remotes.begin(); it != Remotes.end();)
        it = client->Players.count(it->first) ? std::next(it) : Remotes.erase(it);
    for (const auto& [id, player] : client->Players) {
        if (id == client->Id) continue;
        Remote& remote = Remotes[id];
        remote.Name = player.Name;
        const PlayerState& s = player.State;
        const bool fresh =
            remote.Samples.empty() || std::memcmp(&remote.Samples.back().State, &s, sizeof s) != 0;
        if (!fresh) continue;
        remote.Samples.push_back(Sample{now, s});
        while (remote.Samples.size() > SamplesKept)
            remote.Samples.pop_front();
    }
}

PlayerState OwnState() {
    PlayerState state;
    std::lock_guard<std::mutex> speed(PlayerSpeedMutex);
    const Being& being = CurrentPlayer.Being;
    state.Position[0] = being.ShipRelX;
    state.Position[1] = being.ShipRelY;
    state.Position[2] = being.ShipRelZ;
    state.Yaw = being.Yaw * DegreesToRadians;
    state.Pitch = being.Pitch * DegreesToRadians;
    state.Material = CurrentPlayer.HeldBlock.Material;
    state.Component = CurrentPlayer.HeldBlock.Component;
    return state;
}

void RunSession(std::string host, uint16_t port, std::string address, std::string name,
                std::string password) {
    NetClient client;
    client.Name = std::move(name);
    client.Password = std::move(password);
    client.StreamFile = "server-ship.sts";
    Aside = Ship{};
    InitializeShip(&Aside, 0);
    bool loaded = false;
    if (ClientConnect(&client, host, port, &Aside) && InitializeShipMegaChunk(&Aside)) {
        Info("Connecting to " + address + " as " + client.Name);
        double nextState = GetTime();
        while (!StopAsked.load()) {
            ClientService(&client, 5);
            if (client.Phase == ClientPhase::Playing && !loaded) {
                loaded = true;
                std::remove(client.StreamFile.c_str());
                if (!ShowServerShip(&client, address)) break;
                Info("Joined " + address + " as " + client.Name);
                AddLine("Joined " + address + " as " + client.Name);
            }
            const double now = GetTime();
            Publish(&client, now);
            if (client.Phase == ClientPhase::Refused || client.Phase == ClientPhase::Lost) break;
            if (client.Phase != ClientPhase::Playing) continue;
            std::deque<Message> sending;
            {
                std::lock_guard<std::mutex> lock(SessionMutex);
                sending.swap(Outgoing);
            }
            for (const Message& m : sending)
                ClientSend(&client, m);
            if (now >= nextState) {
                Message state;
                state.Type = MessageType::State;
                state.State = OwnState();
                ClientSend(&client, state);
                nextState = std::max(nextState + StatePeriod, now);
            }
        }
    }
    Publish(&client, GetTime());
    if (client.Phase == ClientPhase::Refused || client.Phase == ClientPhase::Lost) {
        Warn("Multiplayer: " + client.Status);
        AddLine(client.Status);
    }
    ShowOwnShip(&client);
    if (loaded) Info("Left " + address + "; back on the own ship");
    ClientClose(&client);
    if (!loaded) {
        FreeShip(&Aside);
        Aside = Ship{};
    }
    std::remove(client.StreamFile.c_str());
    std::lock_guard<std::mutex> lock(SessionMutex);
    Status.Running = false;
    if (StopAsked.load() && client.Phase != ClientPhase::Refused && client.Phase != ClientPhase::Lost)
        Status.Text = "Not connected";
    Outgoing.clear();
    Remotes.clear();
    Copied = ServerClipboard{};
    ClipboardsSeen = 0;
    CommandsSent = CommandsAnswered = 0;
}

} // namespace

int StartNetworkSession(const std::string& address, const std::string& name, const std::string& password,
                        std::string* why) {
    std::string host;
    uint16_t port = 0;
    if (!ParseServerAddress(address, &host, &port)) {
        *why = "The server address must be host or host:port (a port from 1 to 65535)";
        return 0;
    }
    StopNetworkSession();
    {
        std::lock_guard<std::mutex> lock(SessionMutex);
        Status = NetworkStatus{};
        Status.Running = true;
        Status.Phase = ClientPhase::Connecting;
        Status.Text = "Connecting…";
        Status.Server = address;
        Outgoing.clear();
        Remotes.clear();
        Copied = ServerClipboard{};
        ClipboardsSeen = 0;
        CommandsSent = CommandsAnswered = 0;
    }
    StopAsked = false;
    NetworkThread = std::thread(RunSession, host, port, address, name, password);
    return 1;
}

void StopNetworkSession() {
    if (!NetworkThread.joinable()) return;
    StopAsked = true;
    NetworkThread.join();
}

NetworkStatus CurrentNetworkStatus() {
    std::lock_guard<std::mutex> lock(SessionMutex);
    return Status;
}

bool NetworkShowsServerShip() {
    return ServerShipShown.load();
}

void SendPlacement(const Block& held, const uint16_t cell[3], const uint16_t target[3],
                   const float position[3]) {
    Message m;
    m.Type = MessageType::Place;
    m.Held = NetBlock{held.Material, held.Component, static_cast<uint8_t>(held.Rotation),
                      static_cast<uint8_t>(held.Spin)};
    for (int a = 0; a < 3; a++) {
        m.Cell[a] = cell[a];
        m.Target[a] = target[a];
        m.Position[a] = position[a];
    }
    Queue(std::move(m));
}

void SendRemoval(const uint16_t cell[3]) {
    Message m;
    m.Type = MessageType::Remove;
    for (int a = 0; a < 3; a++)
        m.Cell[a] = cell[a];
    Queue(std::move(m));
}

void SendCommandLine(const std::string& line) {
    Message m;
    m.Type = MessageType::Command;
    m.Text = line.substr(0, TextLimit);
    std::lock_guard<std::mutex> lock(SessionMutex);
    if (!Status.Running) return;
    // A line the full queue turns away gets no number, so that no answer is awaited for it.
    m.Serial = CommandsSent + 1;
    const size_t queued = Outgoing.size();
    QueueLocked(std::move(m));
    if (Outgoing.size() > queued) CommandsSent++;
}

bool CommandsAwaitingAnswer() {
    std::lock_guard<std::mutex> lock(SessionMutex);
    return Status.Running && CommandsAnswered < CommandsSent;
}

void SendChatLine(const std::string& text) {
    Message m;
    m.Type = MessageType::Chat;
    m.Text = text.substr(0, TextLimit);
    Queue(std::move(m));
}

int SendClipboard(const Clipboard& clipboard, std::string* why) {
    Message m;
    m.Type = MessageType::SetClipboard;
    m.Copied = clipboard;
    // The server's own decoder decides; it runs here first, so that the player hears why.
    const std::vector<uint8_t> bytes = EncodeMessage(m);
    Message checked;
    if (!DecodeMessage(bytes.data(), bytes.size(), false, &checked, why)) {
        if (bytes.size() > 1 && bytes[1] == 2)
            *why = "it holds more than " + std::to_string(ClipboardCellLimit) +
                   " blocks or deflates to more than " + std::to_string(ClipboardBytesLimit >> 20) + " MiB";
        return 0;
    }
    // Until the server's answer comes, the copy is what it will set (a refusal sends the
    // clipboard as it still is), so that paste mode can go on at once.
    std::lock_guard<std::mutex> lock(SessionMutex);
    if (!Status.Running) return *why = "not connected", 0;
    Copied.Copied = std::make_shared<const Clipboard>(clipboard);
    Copied.Withheld = false;
    Copied.Changes++;
    QueueLocked(std::move(m));
    return 1;
}

ServerClipboard ServerClipboardCopy() {
    std::lock_guard<std::mutex> lock(SessionMutex);
    return Copied;
}

bool TakeNetworkLine(std::string* line) {
    std::lock_guard<std::mutex> lock(SessionMutex);
    if (Lines.empty()) return false;
    *line = std::move(Lines.front());
    Lines.pop_front();
    return true;
}

ShownPlayer InterpolateStates(const PlayerState& a, double t0, const PlayerState& b, double t1, double t) {
    double f = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    const auto mix = [f](float x, float y) { return static_cast<float>(x + (y - x) * f); };
    ShownPlayer shown;
    shown.Id = b.Id;
    for (int k = 0; k < 3; k++)
        shown.Position[k] = mix(a.Position[k], b.Position[k]);
    double turn = std::remainder(static_cast<double>(b.Yaw) - a.Yaw, 2 * Pi);
    shown.Yaw = static_cast<float>(a.Yaw + turn * f);
    shown.Pitch = mix(a.Pitch, b.Pitch);
    return shown;
}

std::vector<ShownPlayer> OtherPlayersAt(double now) {
    std::vector<ShownPlayer> shown;
    std::lock_guard<std::mutex> lock(SessionMutex);
    if (!ServerShipShown) return shown;
    const double t = now - InterpolationDelay;
    for (const auto& [id, remote] : Remotes) {
        const std::deque<Sample>& s = remote.Samples;
        // A player that has not sent a state yet has no place to be drawn at.
        if (s.empty() || (s.back().State.Position[0] == 0 && s.back().State.Position[1] == 0 &&
                          s.back().State.Position[2] == 0))
            continue;
        size_t i = 1;
        while (i < s.size() && s[i].Time < t)
            i++;
        ShownPlayer p =
            i >= s.size() ? InterpolateStates(s.back().State, s.back().Time, s.back().State, s.back().Time, t)
                          : InterpolateStates(s[i - 1].State, s[i - 1].Time, s[i].State, s[i].Time, t);
        p.Id = id;
        p.Name = remote.Name;
        shown.push_back(std::move(p));
    }
    return shown;
}
