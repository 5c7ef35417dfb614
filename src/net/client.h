// The client side of a connection to a server, headless: it connects over ENet, joins with a name
// and password, receives the ship stream (progress counted), loads it through the hardened loader
// into a ship of its own, then applies every edit the server broadcasts in the server's order and
// keeps the other players' states, the chat lines, the server's answers and the player's own
// mirror planes as the server last told them (the loaded ship holds them, in no file) and a copy
// of the player's clipboard there, which the server sends whenever it changed. The bots
// drive it from their one thread; the game drives it from its network thread, the only one to
// call it.
// Depends on core/log, persistence/tightsave, ship/world, edit/edit, edit/mirror, net/protocol and
// ENet.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "ship/world.h"

struct _ENetHost;
struct _ENetPeer;

enum class ClientPhase { Connecting, Loading, Playing, Refused, Lost };

struct RemotePlayer {
    std::string Name;
    PlayerState State;
};

struct NetClient {
    _ENetHost* Host = nullptr;
    _ENetPeer* Peer = nullptr;
    ClientPhase Phase = ClientPhase::Connecting;
    std::string Status; // the state in words: "Connecting…", "Wrong password", ...
    std::string Name;   // as sent; the server's unique form once welcomed
    std::string Password;
    uint16_t Version = ProtocolVersion; // sent in the Join (tests send others)
    uint32_t Id = 0;
    // The ship stream.
    std::vector<uint8_t> Stream;
    uint32_t StreamTotal = 0;
    std::string StreamFile = "server-ship.sts"; // where the stream is written for the loader
    // The server's ship, once loaded; the edits applied to it, by the server's numbering.
    Ship* ShipModel = nullptr;
    uint32_t Sequence = 0;
    uint64_t EditsApplied = 0;
    std::map<uint32_t, RemotePlayer> Players;
    std::deque<std::string> Lines;   // chat lines ("Name: text") and answers, oldest first
    std::deque<std::string> Answers; // the server's answers alone, oldest first
    // The highest command serial the answers carried: every command line sent with a serial up to
    // it has been run by the server, and the clipboard it changed has come before.
    uint32_t AnsweredSerial = 0;
    MirrorPlanes Planes;             // the player's own planes on the server
    // The player's clipboard on the server as it last sent it, and how many it sent; withheld when
    // the server's one was too large to send (or held blocks this game's catalogues do not).
    Clipboard Copied;
    bool CopiedWithheld = false;
    uint64_t ClipboardsReceived = 0;
    uint64_t BytesReceived = 0, BytesSent = 0;
};

// Starts connecting to host:port; 0 with the reason in client->Status when the address cannot be
// resolved or ENet cannot start. ship is the (initialised, empty) ship the stream is loaded into.
int ClientConnect(NetClient* client, const std::string& host, uint16_t port, Ship* ship);
// Sends and receives for up to timeoutMs milliseconds, handling everything that arrives.
void ClientService(NetClient* client, int timeoutMs);
// Sends a message (a State goes on the unreliable channel); 0 when not connected.
int ClientSend(NetClient* client, const Message& message);
// Sends bytes as they are on the reliable channel (tests of the server's decoder); 0 when not
// connected.
int ClientSendRaw(NetClient* client, const std::vector<uint8_t>& bytes);
// Disconnects politely and frees the host.
void ClientClose(NetClient* client);

// Splits "host[:port]"; 0 when the port is not a number from 1 to 65535 or the host is empty.
int ParseServerAddress(const std::string& text, std::string* host, uint16_t* port);
