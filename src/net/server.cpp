// The dedicated server; see server.h.
#include "net/server.h"

#include <enet/enet.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/log.h"
#include "edit/commands.h"
#include "edit/editor.h"
#include "net/protocol.h"
#include "persistence/tightsave.h"
#include "player/collision.h"
#include "player/mirrorput.h"
#include "player/placement.h"
#include "ship/put.h"
#include "ship/stats.h"
#include "ship/tables.h"
#include "world/asteroid.h"

namespace {

// Seconds between two broadcasts of the players' states (about fifteen a second).
constexpr double StatePeriod = 1.0 / 15.0;
// A connection that has not joined within this many seconds is dropped, so that silent
// connections cannot hold the room.
constexpr double JoinSeconds = 10.0;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct ServerPlayer {
    ENetPeer* Peer = nullptr;
    uint32_t Id = 0;
    bool Joined = false;
    bool Leaving = false; // disconnected by the server; its messages are ignored
    std::string Name;
    std::string Address;
    double ConnectedAt = 0;
    EditorState Editor;
    // The player's own mirror planes (set by its /mirror, guarded by Editor.Mutex while a command
    // runs), and the ones it was last told of.
    MirrorPlanes Planes;
    MirrorPlanes PlanesSent;
    FloodMeter Meter;      // everything but player states
    FloodMeter StateMeter; // player states, which come unsequenced and are only ever dropped
    FloodMeter ClipboardMeter; // SetClipboard messages, large and counted on limits of their own
    uint64_t CopiedSent = 0;   // Editor.CopiedChanges when the player was last sent its clipboard
    int Strikes = 0;
    PlayerState State;
};

struct Server {
    ServerOptions Options;
    ENetHost* Host = nullptr;
    Ship* ShipModel = nullptr;
    std::vector<std::unique_ptr<ServerPlayer>> Players;
    uint32_t NextId = 1;
    uint32_t Sequence = 0; // edits applied so far
    bool Dirty = false;    // changed since the last save
    // The compressed save of the ship as it was at edit StreamSequence (empty: to be made).
    std::vector<uint8_t> Stream;
    uint32_t StreamSequence = 0;
};

void Send(ENetPeer* peer, const Message& message, uint8_t channel = ReliableChannel) {
    const std::vector<uint8_t> bytes = EncodeMessage(message);
    const enet_uint32 flags =
        channel == ReliableChannel ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (packet && enet_peer_send(peer, channel, packet) < 0) enet_packet_destroy(packet);
}

// serial: the Command message answered, 0 for none.
void SendAnswer(ServerPlayer* player, const std::string& text, uint32_t serial = 0) {
    Message m;
    m.Type = MessageType::Answer;
    m.Serial = serial;
    m.Text = text;
    Send(player->Peer, m);
}

// Sends to every joined player; one packet shared by all.
void Broadcast(Server* server, const Message& message, uint8_t channel = ReliableChannel) {
    const std::vector<uint8_t> bytes = EncodeMessage(message);
    const enet_uint32 flags =
        channel == ReliableChannel ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (!packet) return;
    bool sent = false;
    for (const auto& p : server->Players)
        if (p->Joined && enet_peer_send(p->Peer, channel, packet) == 0) sent = true;
    if (!sent) enet_packet_destroy(packet);
}

// Gzip-compresses the bytes of a save (the format the loader reads).
bool Gzip(const std::vector<uint8_t>& raw, std::vector<uint8_t>* out) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out->resize(deflateBound(&z, raw.size()) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out->data();
    z.avail_out = static_cast<uInt>(out->size());
    const int result = deflate(&z, Z_FINISH);
    out->resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END;
}

bool MakeStream(Server* server) {
    if (!server->Stream.empty() && server->StreamSequence == server->Sequence) return true;
    std::vector<uint8_t> raw;
    if (!TightSerialize(server->ShipModel, &raw) || !Gzip(raw, &server->Stream)) {
        server->Stream.clear();
        return Error("Could not make the ship stream for a joining player");
    }
    server->StreamSequence = server->Sequence;
    return 1;
}

int SaveShip(Server* server, const char* why) {
    if (!QuorvaneShipSaveTight(server->ShipModel)) return 0;
    server->Dirty = false;
    Info(std::string("Saved the ship (") + why + ")");
    return 1;
}

ServerPlayer* PlayerOf(ENetPeer* peer) {
    return static_cast<ServerPlayer*>(peer->data);
}

void Disconnect(ServerPlayer* player, const std::string& reason) {
    Warn("Disconnecting " + (player->Joined ? player->Name : player->Address) + ": " + reason);
    enet_peer_disconnect_later(player->Peer, 0);
    player->Leaving = true;
}

// Counts an offence; the last one disconnects.
void Strike(ServerPlayer* player, const std::string& reason) {
    Warn("Refused a message from " + (player->Joined ? player->Name : player->Address) + ": " + reason);
    if (++player->Strikes >= MaxStrikes)
        Disconnect(player, "too many refused messages (last: " + reason + ")");
}

// Broadcasts a non-empty edit as the next in the server's order.
void Publish(Server* server, ServerPlayer* player, Edit edit) {
    if (edit.Cells.empty()) return;
    server->Sequence++;
    server->Dirty = true;
    Message m;
    m.Type = MessageType::EditApplied;
    m.Sequence = server->Sequence;
    m.Id = player->Id;
    m.Change = std::move(edit);
    Broadcast(server, m);
}

// The hand action under way, whose copies are kept out of the players' bodies: the server whose
// players they are, the one acting and where its body is (the placement's own position, fresher
// than its last state). The server's one thread runs every action.
struct HandBodies {
    const Server* Where = nullptr;
    const ServerPlayer* Actor = nullptr;
    float ActorAt[3] = {0, 0, 0};
} Bodies;

// Whether a body around point p fills the cell, as the game keeps blocks out of its player.
bool BodyInCell(const float p[3], const uint16_t cell[3]) {
    for (int a = 0; a < 3; a++) {
        const float low = static_cast<float>(cell[a]);
        if (!(p[a] + PlayerBodyReach > low && p[a] - PlayerBodyReach < low + 1.0f)) return false;
    }
    return true;
}

// Whether any joined player's body fills the cell (a player that has sent no state yet has no
// place).
bool CellInSomePlayer(const uint16_t cell[3]) {
    if (!Bodies.Where) return false;
    for (const auto& p : Bodies.Where->Players) {
        if (!p->Joined) continue;
        const float* at = p.get() == Bodies.Actor ? Bodies.ActorAt : p->State.Position;
        if (at[0] == 0 && at[1] == 0 && at[2] == 0) continue;
        if (BodyInCell(at, cell)) return true;
    }
    return false;
}

// A player's hand action with its own planes, keeping every player's body out.
int PlayerHandAction(Server* server, ServerPlayer* player, const float at[3], HandAction action,
                     std::string* note) {
    Bodies = HandBodies{server, player, {at[0], at[1], at[2]}};
    action.CellInPlayer = CellInSomePlayer;
    action.Planes = &player->Planes;
    const int done = HandActionWithSymmetry(action, server->ShipModel, note);
    Bodies = HandBodies{};
    return done;
}

// The player whose command runs, for its /place and /remove (CommandContext's Hand takes no
// context of its own).
Server* CommandServer = nullptr;
ServerPlayer* CommandPlayer = nullptr;

int CommandHand(const HandAction& action, Ship*, std::string* note) {
    if (!CommandServer || !CommandPlayer) return 0;
    return PlayerHandAction(CommandServer, CommandPlayer, CommandPlayer->State.Position, action, note);
}

// Tells the player its planes when a command changed them.
void SendPlanesIfChanged(ServerPlayer* player) {
    if (player->Planes == player->PlanesSent) return;
    Message m;
    m.Type = MessageType::Mirror;
    m.Planes = player->Planes;
    Send(player->Peer, m);
    player->PlanesSent = player->Planes;
}

// Sends the player its clipboard when it changed since it was last sent (or always), so that the
// game can keep a copy for its blueprints and its paste ghost.
void SendClipboardIfChanged(ServerPlayer* player, bool always = false) {
    Message m;
    m.Type = MessageType::Clipboard;
    {
        std::lock_guard<std::mutex> lock(player->Editor.Mutex);
        if (player->Editor.CopiedChanges == player->CopiedSent && !always) return;
        player->CopiedSent = player->Editor.CopiedChanges;
        m.Copied = player->Editor.Copied;
    }
    Send(player->Peer, m);
}

// A SetClipboard refused: the player hears why and gets its clipboard as it still is (the game
// took the cells it sent for its copy until the answer came).
void RefuseClipboard(ServerPlayer* player, const std::string& why, const std::string& offence) {
    if (player->Joined && !player->Leaving) {
        SendAnswer(player, "The clipboard was refused: " + why);
        SendClipboardIfChanged(player, true);
    }
    Strike(player, offence);
}

// Sets the player's clipboard from cells the game sent (a blueprint it loaded from its own files).
void SetClipboard(ServerPlayer* player, Clipboard clipboard) {
    if (!ClipboardBlocksDescribed(clipboard))
        return RefuseClipboard(player, "it holds a block this server does not know",
                               "clipboard block outside the catalogues");
    {
        std::lock_guard<std::mutex> lock(player->Editor.Mutex);
        player->Editor.Copied = std::move(clipboard);
        player->Editor.CopiedChanges++;
    }
    SendClipboardIfChanged(player);
}

// Runs work (which changes the ship through the full placement and removal) as one edit of the
// player's history and publishes it.
template <typename Work> void ApplyRecorded(Server* server, ServerPlayer* player, Work&& work) {
    Edit made;
    {
        std::lock_guard<std::mutex> lock(player->Editor.Mutex);
        EditRecording recording;
        BeginEditRecording(server->ShipModel, &recording);
        work();
        made = EndEditRecording(&recording);
        PushEdit(made, &player->Editor.History);
    }
    Publish(server, player, std::move(made));
}

// serial: the Command message it is part of, 0 for an Undo or Redo message.
void UndoOrRedo(Server* server, ServerPlayer* player, bool redo, uint32_t serial = 0) {
    Edit applied;
    size_t skipped = 0;
    int done;
    {
        std::lock_guard<std::mutex> lock(player->Editor.Mutex);
        done = UndoOwnEdit(&player->Editor.History, server->ShipModel, redo, &applied, &skipped);
    }
    std::string answer = done ? (redo ? "redid: " : "undid: ") + DescribeEdit(applied)
                              : (redo ? "nothing to redo" : "nothing to undo");
    if (skipped)
        answer += ", left " + std::to_string(skipped) + (skipped == 1 ? " cell" : " cells") +
                  " someone else changed since";
    Publish(server, player, std::move(applied));
    SendAnswer(player, answer, serial);
}

// The first word of a command line, in lower case, without its "/".
std::string CommandWord(const std::string& line) {
    size_t start = line.find_first_not_of(" /");
    if (start == std::string::npos) return "";
    size_t end = line.find(' ', start);
    std::string word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// serial: the Command message's, which every answer carries; 0 for a chat line read as a command.
void RunPlayerCommand(Server* server, ServerPlayer* player, const std::string& line, uint32_t serial) {
    const std::string word = CommandWord(line);
    if (word == "undo" || word == "redo") {
        // "/undo [N]": N of the player's own edits, one after another, each published.
        const size_t after = line.find(word) + word.size();
        const size_t digits = line.find_first_not_of(' ', after);
        long count = 1;
        if (digits != std::string::npos) {
            char* end = nullptr;
            count = std::strtol(line.c_str() + digits, &end, 10);
            if (*end != '\0' || count < 1 || count > 1000)
                return SendAnswer(player, "usage: /" + word + " [N]", serial);
        }
        for (long i = 0; i < count; i++)
            UndoOrRedo(server, player, word == "redo", serial);
        return;
    }
    if (word == "ship") return SendAnswer(player, "/ship commands are not available on a server", serial);
    // Blueprints are the players' own files: the game reads and writes them and sends or takes
    // the clipboard's cells (SetClipboard, Clipboard); the server never touches a blueprint file.
    if (word == "bp") return SendAnswer(player, "/bp commands are not available on a server", serial);
    if (word == "save") {
        const bool saved = SaveShip(server, ("asked by " + player->Name).c_str());
        return SendAnswer(player, saved ? "saved the server's ship" : "could not save the server's ship",
                          serial);
    }
    // The command records into a history of its own, so that its edit can be taken out whole
    // and published; the player's history is put back around it.
    CommandContext context;
    context.ship = server->ShipModel;
    context.editor = &player->Editor;
    context.Planes = &player->Planes;
    context.Hand = CommandHand;
    CommandServer = server;
    CommandPlayer = player;
    std::string answer;
    Edit made;
    {
        EditHistory own;
        {
            std::lock_guard<std::mutex> lock(player->Editor.Mutex);
            own = std::move(player->Editor.History);
            player->Editor.History = EditHistory{};
        }
        RunCommand(line, &context, &answer);
        CommandServer = nullptr;
        CommandPlayer = nullptr;
        std::lock_guard<std::mutex> lock(player->Editor.Mutex);
        if (!player->Editor.History.Undo.empty()) made = std::move(player->Editor.History.Undo.back());
        player->Editor.History = std::move(own);
        PushEdit(made, &player->Editor.History);
    }
    Publish(server, player, std::move(made));
    SendPlanesIfChanged(player);
    SendClipboardIfChanged(player);
    SendAnswer(player, answer, serial);
}

std::vector<std::string> TakenNames(const Server* server) {
    std::vector<std::string> names;
    for (const auto& p : server->Players)
        if (p->Joined) names.push_back(p->Name);
    return names;
}

void Refuse(ServerPlayer* player, RefuseReason reason, uint16_t clientVersion) {
    Message m;
    m.Type = MessageType::Refused;
    m.Reason = reason;
    m.Version = ProtocolVersion;
    Send(player->Peer, m);
    Info("Refused a join from " + player->Address + ": " +
         DescribeRefusal(reason, ProtocolVersion, clientVersion));
    enet_peer_disconnect_later(player->Peer, 0);
    player->Leaving = true;
}

void HandleJoin(Server* server, ServerPlayer* player, const Message& join) {
    if (!ConstantTimeEqual(join.Password, server->Options.Password))
        return Refuse(player, RefuseReason::WrongPassword, join.Version);
    if (static_cast<int>(TakenNames(server).size()) >= server->Options.MaxPlayers)
        return Refuse(player, RefuseReason::ServerFull, join.Version);
    if (!MakeStream(server)) return Disconnect(player, "no ship stream");
    player->Name = UniqueName(SanitizeName(join.Name), TakenNames(server));
    Message welcome;
    welcome.Type = MessageType::Welcome;
    welcome.Id = player->Id;
    welcome.Name = player->Name;
    welcome.Total = static_cast<uint32_t>(server->Stream.size());
    Send(player->Peer, welcome);
    for (size_t offset = 0; offset < server->Stream.size(); offset += PieceLimit) {
        Message piece;
        piece.Type = MessageType::ShipPiece;
        piece.Offset = static_cast<uint32_t>(offset);
        const size_t n = std::min(PieceLimit, server->Stream.size() - offset);
        piece.Bytes.assign(server->Stream.begin() + static_cast<std::ptrdiff_t>(offset),
                           server->Stream.begin() + static_cast<std::ptrdiff_t>(offset + n));
        Send(player->Peer, piece);
    }
    Message done;
    done.Type = MessageType::ShipDone;
    done.Total = welcome.Total;
    done.Sequence = server->StreamSequence;
    Send(player->Peer, done);
    for (const auto& p : server->Players) {
        if (!p->Joined) continue;
        Message other;
        other.Type = MessageType::PlayerJoined;
        other.Id = p->Id;
        other.Name = p->Name;
        Send(player->Peer, other);
    }
    player->Joined = true;
    Message joined;
    joined.Type = MessageType::PlayerJoined;
    joined.Id = player->Id;
    joined.Name = player->Name;
    Broadcast(server, joined);
    Info("Player " + player->Name + " joined from " + player->Address);
}

// The catalogues know the held block (its rotation 0, automatic, or a facing, the decoder checked).
bool HeldDescribed(const NetBlock& held) {
    return MaterialDescribed(held.Material) && ComponentDescribed(held.Component);
}

void HandleMessage(Server* server, ServerPlayer* player, const uint8_t* bytes, size_t size) {
    if (player->Leaving) return;
    // States travel unsequenced and unreliably, so a state over the limit is just dropped; any
    // other message over it counts as an offence.
    if (size > 0 && bytes[0] == static_cast<uint8_t>(MessageType::State)) {
        if (!FloodAllows(&player->StateMeter, Now(), size)) return;
    } else if (size > 0 && bytes[0] == static_cast<uint8_t>(MessageType::SetClipboard)) {
        if (!FloodAllows(&player->ClipboardMeter, Now(), size, ClipboardFlood))
            return RefuseClipboard(player, "too many sent; wait a minute", "clipboard flood");
    } else if (!FloodAllows(&player->Meter, Now(), size)) {
        return Strike(player, "flood");
    }
    if (!player->Joined) {
        const uint16_t version = PeekJoinVersion(bytes, size);
        if (version != 0 && version != ProtocolVersion)
            return Refuse(player, RefuseReason::VersionMismatch, version);
        // Nothing but a Join is decoded before the join (a clipboard is not even inflated).
        if (size > 0 && bytes[0] != static_cast<uint8_t>(MessageType::Join))
            return Strike(player, "message before joining");
    }
    Message m;
    std::string error;
    if (!DecodeMessage(bytes, size, false, &m, &error)) {
        // A clipboard is sent on the player's request (/bp load), so the player hears why it
        // did not take; other refused messages are a peer's fault and only logged.
        if (size > 0 && bytes[0] == static_cast<uint8_t>(MessageType::SetClipboard))
            return RefuseClipboard(player, error, error);
        return Strike(player, error);
    }
    if (!player->Joined) {
        if (m.Type != MessageType::Join) return Strike(player, "message before joining");
        return HandleJoin(server, player, m);
    }
    switch (m.Type) {
    case MessageType::Join:
        return Strike(player, "second join");
    case MessageType::Place: {
        if (!HeldDescribed(m.Held)) {
            SendAnswer(player, "unknown block");
            return Strike(player, "block outside the catalogues");
        }
        // The placement and its mirrored copies under the player's own planes, as the game's hand
        // makes them alone: one edit, one step of the player's undo.
        HandAction action;
        action.Held.Kind = KindIntact;
        action.Held.Material = m.Held.Material;
        action.Held.Component = m.Held.Component;
        action.Held.Rotation = m.Held.Rotation & 7u;
        action.Held.Spin = m.Held.Spin & 3u;
        for (int a = 0; a < 3; a++) {
            action.Player[a] = m.Position[a];
            action.Cell[a] = m.Cell[a];
            action.Target[a] = m.Target[a];
        }
        std::string note;
        return ApplyRecorded(server, player,
                             [&] { PlayerHandAction(server, player, m.Position, action, &note); });
    }
    case MessageType::Remove: {
        HandAction action;
        action.Place = false;
        for (int a = 0; a < 3; a++)
            action.Cell[a] = action.Target[a] = m.Cell[a];
        std::string note;
        return ApplyRecorded(
            server, player, [&] { PlayerHandAction(server, player, player->State.Position, action, &note); });
    }
    case MessageType::Command:
        return RunPlayerCommand(server, player, m.Text, m.Serial);
    case MessageType::Undo:
    case MessageType::Redo:
        return UndoOrRedo(server, player, m.Type == MessageType::Redo);
    case MessageType::State:
        player->State = m.State;
        player->State.Id = player->Id;
        return;
    case MessageType::SetClipboard:
        return SetClipboard(player, std::move(m.Copied));
    case MessageType::Chat: {
        if (!m.Text.empty() && m.Text[0] == '/') return RunPlayerCommand(server, player, m.Text, 0);
        Message line;
        line.Type = MessageType::ChatLine;
        line.Id = player->Id;
        line.Text = m.Text;
        Info("Chat " + player->Name + ": " + m.Text);
        return Broadcast(server, line);
    }
    default:
        return Strike(player, "server message from a client");
    }
}

void HandleLeave(Server* server, ENetPeer* peer) {
    ServerPlayer* player = PlayerOf(peer);
    if (!player) return;
    const bool wasJoined = player->Joined;
    const uint32_t id = player->Id;
    if (wasJoined) Info("Player " + player->Name + " left");
    peer->data = nullptr;
    server->Players.erase(std::remove_if(server->Players.begin(), server->Players.end(),
                                         [player](const auto& p) { return p.get() == player; }),
                          server->Players.end());
    if (!wasJoined) return;
    Message left;
    left.Type = MessageType::PlayerLeft;
    left.Id = id;
    Broadcast(server, left);
    if (TakenNames(server).empty() && server->Dirty) SaveShip(server, "the last player left");
}

void BroadcastStates(Server* server) {
    Message m;
    m.Type = MessageType::Players;
    for (const auto& p : server->Players)
        if (p->Joined && m.States.size() < StatesLimit) m.States.push_back(p->State);
    if (!m.States.empty()) Broadcast(server, m, StateChannel);
}

std::string AddressText(const ENetAddress& address) {
    char host[64] = "?";
    enet_address_get_host_ip(&address, host, sizeof host);
    return std::string(host) + ":" + std::to_string(address.port);
}

bool LoadOrMakeShip(Server* server) {
    InitializeSolarSystem(&SolarSystem);
    SolarSystem.ShipCount = 1;
    SolarSystem.Ships.resize(1);
    Ship* ship = &SolarSystem.Ships[0];
    InitializeShip(ship, 0);
    if (!InitializeShipMegaChunk(ship)) return false;
    ship->FileName = server->Options.ShipName;
    if (!QuorvaneShipLoadTightWrapper(ship, ship->FileName.c_str(), 1, 0)) {
        Info("Generating asteroid for the server's ship");
        if (!GenerateAsteroidInner(1, ship, 0, 0, 0)) return false;
        server->Dirty = true;
    }
    if (ship->Name.empty()) ship->Name = server->Options.ShipName;
    server->ShipModel = ship;
    return true;
}

} // namespace

int UndoOwnEdit(EditHistory* history, Ship* ship, bool redo, Edit* applied, size_t* skipped) {
    *applied = Edit{};
    *skipped = 0;
    if (redo ? history->Redo.empty() : history->Undo.empty()) return 0;
    Edit edit;
    if (redo) {
        edit = std::move(history->Redo.back());
        history->Redo.pop_back();
    } else {
        edit = std::move(history->Undo.back());
        history->Undo.pop_back();
    }
    history->Bytes -= EditBytes(edit);
    Edit kept;
    for (const EditCell& cell : edit.Cells) {
        const EditBlock& expected = redo ? cell.Before : cell.After;
        if (ReadEditBlock(cell.X, cell.Y, cell.Z, ship) == expected)
            kept.Cells.push_back(cell);
        else
            ++*skipped;
    }
    const int done = ApplyEdit(kept, redo, ship);
    if (redo) {
        *applied = kept;
    } else {
        for (auto it = kept.Cells.rbegin(); it != kept.Cells.rend(); ++it)
            applied->Cells.push_back(EditCell{it->X, it->Y, it->Z, it->After, it->Before});
    }
    if (!kept.Cells.empty()) {
        history->Bytes += EditBytes(kept);
        (redo ? history->Undo.emplace_back() : history->Redo.emplace_back()) = std::move(kept);
    }
    return done;
}

int RunServer(const ServerOptions& options, std::atomic<bool>* stop) {
    Server server;
    server.Options = options;
    if (!LoadOrMakeShip(&server)) return Error("Could not load or make the server's ship");
    if (enet_initialize() != 0) return Error("Could not start ENet");
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = options.Port;
    // A few peers beyond the limit, so that a player over it hears "Server full".
    server.Host = enet_host_create(&address, static_cast<size_t>(options.MaxPlayers) + 8, ChannelCount, 0, 0);
    if (!server.Host) {
        enet_deinitialize();
        return Error("Could not open port " + std::to_string(options.Port));
    }
    Info("Server listening on port " + std::to_string(options.Port) + " with ship " + options.ShipName +
         (options.Password.empty() ? "" : " (password set)"));
    double lastSave = Now(), lastStates = Now();
    while (!stop->load()) {
        ENetEvent event;
        int serviced = enet_host_service(server.Host, &event, 10);
        while (serviced > 0) {
            switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                auto player = std::make_unique<ServerPlayer>();
                player->Peer = event.peer;
                enet_peer_timeout(event.peer, PeerTimeoutLimit, PeerTimeoutMinimumMs, PeerTimeoutMaximumMs);
                player->Id = server.NextId++;
                player->Address = AddressText(event.peer->address);
                player->ConnectedAt = Now();
                event.peer->data = player.get();
                server.Players.push_back(std::move(player));
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE:
                if (ServerPlayer* player = PlayerOf(event.peer))
                    HandleMessage(&server, player, event.packet->data, event.packet->dataLength);
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                HandleLeave(&server, event.peer);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
            }
            serviced = enet_host_check_events(server.Host, &event);
        }
        const double now = Now();
        if (now - lastStates >= StatePeriod) {
            lastStates = now;
            BroadcastStates(&server);
            for (const auto& p : server.Players)
                if (!p->Joined && !p->Leaving && now - p->ConnectedAt > JoinSeconds)
                    Disconnect(p.get(), "did not join in time");
        }
        if (now - lastSave >= options.SaveSeconds) {
            lastSave = now;
            if (server.Dirty) SaveShip(&server, "every few minutes");
        }
    }
    Info("Server stopping");
    for (const auto& p : server.Players)
        enet_peer_disconnect_now(p->Peer, 0);
    enet_host_flush(server.Host);
    const int saved = SaveShip(&server, "the server stopped");
    enet_host_destroy(server.Host);
    enet_deinitialize();
    return saved ? 0 : 1;
}
