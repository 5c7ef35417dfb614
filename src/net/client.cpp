// The client side of a connection; see client.h.
#include "net/client.h"

#include <enet/enet.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/log.h"
#include "edit/mirror.h"
#include "persistence/tightsave.h"

namespace {

// Ends the session with a reason, except after a refusal. The server's Refused message is usually
// followed by a disconnect event, and without this guard "Wrong password" would be overwritten by
// "Lost connection". A client that is already Lost does take the newer reason.
void Lose(NetClient* client, const std::string& why) {
    if (client->Phase == ClientPhase::Refused) return;
    client->Phase = ClientPhase::Lost;
    client->Status = why;
}

// Writes the stream and loads it into the client's ship through the save loader; anything it
// had to leave out counts as a broken stream.
void LoadStream(NetClient* client) {
    // The save loader takes a file name, so the bytes have to go through a file. The write result
    // and the close result are both checked, as either can fail.
    FILE* file = fopen(client->StreamFile.c_str(), "wb");
    const bool written =
        file && fwrite(client->Stream.data(), 1, client->Stream.size(), file) == client->Stream.size();
    // fwrite may leave bytes in the stdio buffer, so a full disk can first show up when fclose
    // flushes them. Closing comes before the check of written, so the file is closed on a short
    // write too.
    if (file && fclose(file) != 0) return Lose(client, "Could not write the server's ship");
    if (!written) return Lose(client, "Could not write the server's ship");
    Ship* ship = client->ShipModel;
    // Read before FreeShip, so that the emptied ship is initialised again under the index it had.
    const uint32_t index = ship->Index;
    FreeShip(ship);
    InitializeShip(ship, index);
    TightLoadReport report{};
    // The three tests run in order and stop at the first failure. If the chunk set-up fails, the
    // loader is not run and the description is made from the zeroed report.
    if (!InitializeShipMegaChunk(ship) ||
        !QuorvaneShipLoadTight(ship, client->StreamFile.c_str(), 1, 0, &report) || TightLoadDamaged(report))
        return Lose(client, "The server sent a broken ship: " + TightLoadDescribe(report));
    // clear alone keeps the capacity. shrink_to_fit asks for the memory back, since the whole ship
    // is now held in the model.
    client->Stream.clear();
    client->Stream.shrink_to_fit();
    // The planes are the player's own on the server: none is read or written beside a save here.
    SetUnfiledMirrorPlanes(ship, client->Planes);
    // Set last, because Playing is what lets EditApplied and Mirror touch the ship model. Every
    // failure above leaves the client Lost instead.
    client->Phase = ClientPhase::Playing;
    client->Status = "Connected";
}

// Applies one decoded message. Cases that add to Lines leave with break to reach the trimming at
// the end; the others return directly.
void Handle(NetClient* client, const Message& m) {
    switch (m.Type) {
    case MessageType::Welcome:
        client->Id = m.Id;
        client->Name = m.Name;
        client->StreamTotal = m.Total;
        client->Phase = ClientPhase::Loading;
        client->Status = "Loading the ship…";
        client->Stream.reserve(m.Total);
        return;
    case MessageType::Refused:
        client->Phase = ClientPhase::Refused;
        client->Status = DescribeRefusal(m.Reason, m.Version, client->Version);
        return;
    case MessageType::ShipPiece:
        // Pieces must join up without gaps or overlap and stay within the total promised by
        // Welcome. With a total of 1000 and 600 bytes held, the next piece must have offset 600
        // and at most 400 bytes.
        if (client->Phase != ClientPhase::Loading || m.Offset != client->Stream.size() ||
            m.Bytes.size() > client->StreamTotal - client->Stream.size())
            return Lose(client, "The server sent the ship out of order");
        client->Stream.insert(client->Stream.end(), m.Bytes.begin(), m.Bytes.end());
        return;
    case MessageType::ShipDone:
        if (client->Phase != ClientPhase::Loading || m.Total != client->Stream.size())
            return Lose(client, "The server's ship arrived incomplete");
        // The number of the last edit already contained in the streamed ship. If it is 41, the
        // first EditApplied must carry 42.
        client->Sequence = m.Sequence;
        return LoadStream(client);
    case MessageType::EditApplied:
        // A skipped or repeated edit would make this ship differ from the server's with no way to
        // notice later, so a gap ends the session.
        if (client->Phase != ClientPhase::Playing || m.Sequence != client->Sequence + 1)
            return Lose(client, "The server's edits arrived out of order");
        // Moves on before the edit is tried, so one that cannot be applied gives a warning and the
        // next number is still accepted.
        client->Sequence = m.Sequence;
        if (!ApplyEdit(m.Change, true, client->ShipModel))
            Warn("An edit from the server could not be applied");
        client->EditsApplied++;
        return;
    case MessageType::Players:
        for (const PlayerState& s : m.States) {
            // States are matched to players announced by PlayerJoined. One for an unknown id is
            // ignored, so it cannot create a player without a name.
            auto found = client->Players.find(s.Id);
            if (found != client->Players.end()) found->second.State = s;
        }
        return;
    case MessageType::PlayerJoined:
        // The index operator creates the entry when the id is new; for a known id it just replaces
        // the name.
        client->Players[m.Id].Name = m.Name;
        client->Players[m.Id].State.Id = m.Id;
        return;
    case MessageType::PlayerLeft:
        client->Players.erase(m.Id);
        return;
    case MessageType::ChatLine: {
        // The author may no longer be in the map, for example after PlayerLeft; the line is then
        // kept under "?".
        auto found = client->Players.find(m.Id);
        client->Lines.push_back((found != client->Players.end() ? found->second.Name : "?") + ": " + m.Text);
        break;
    }
    case MessageType::Mirror:
        client->Planes = m.Planes;
        // Before the ship is loaded the planes are only stored, and LoadStream hands them to the
        // ship once it exists.
        if (client->Phase == ClientPhase::Playing) SetUnfiledMirrorPlanes(client->ShipModel, m.Planes);
        return;
    case MessageType::Clipboard:
        client->ClipboardsReceived++;
        client->CopiedWithheld = m.CopiedWithheld;
        client->Copied = m.Copied;
        // Decoding checks ranges but not whether the ids are in this game's catalogues. An unknown
        // id drops the whole clipboard and marks it withheld, so that it does not look like an
        // empty copy.
        if (!ClipboardBlocksDescribed(client->Copied)) {
            Warn("The server's clipboard holds blocks this game does not know; it is not kept here");
            client->Copied = Clipboard{};
            client->CopiedWithheld = true;
        }
        return;
    case MessageType::Answer:
        // max keeps the serial from going back when an answer carries a lower one.
        client->AnsweredSerial = std::max(client->AnsweredSerial, m.Serial);
        client->Lines.push_back(m.Text);
        client->Answers.push_back(m.Text);
        if (client->Answers.size() > 100) client->Answers.pop_front();
        break;
    default:
        return;
    }
    while (client->Lines.size() > 100)
        client->Lines.pop_front();
}

} // namespace

// Splits at the last colon, or takes the whole text as host when there is none. The outputs are
// written before the port is checked, so a caller must look at the result first: "host:70000"
// returns 0 with host set and port still at the default.
int ParseServerAddress(const std::string& text, std::string* host, uint16_t* port) {
    const size_t colon = text.rfind(':');
    *port = DefaultServerPort;
    *host = text.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        unsigned value = 0;
        auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars stops at the first character that is not a digit, so rest must reach the end:
        // "80x" parses as 80 but is refused.
        if (error != std::errc() || rest != digits.data() + digits.size() || digits.empty() || value < 1 ||
            value > 65535)
            return 0;
        *port = static_cast<uint16_t>(value);
    }
    return host->empty() ? 0 : 1;
}

// Only begins the connection. The outcome arrives later as an ENet event, so ClientService must be
// called for the handshake and the Join to happen.
int ClientConnect(NetClient* client, const std::string& host, uint16_t port, Ship* ship) {
    client->ShipModel = ship;
    client->Phase = ClientPhase::Connecting;
    client->Status = "Connecting…";
    if (enet_initialize() != 0) {
        Lose(client, "Could not start the network");
        return 0;
    }
    ENetAddress address{};
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        Lose(client, "Unknown server address " + host);
        return 0;
    }
    address.port = port;
    // A null address makes a host that accepts no incoming connections. It has room for one peer,
    // and the two zeros leave bandwidth unlimited.
    client->Host = enet_host_create(nullptr, 1, ChannelCount, 0, 0);
    if (!client->Host) {
        Lose(client, "Could not start the network");
        return 0;
    }
    client->Peer = enet_host_connect(client->Host, &address, ChannelCount, 0);
    if (!client->Peer) {
        Lose(client, "Could not start the network");
        return 0;
    }
    enet_peer_timeout(client->Peer, PeerTimeoutLimit, PeerTimeoutMinimumMs, PeerTimeoutMaximumMs);
    return 1;
}

namespace {

// Queues bytes for the server; they go out when the host is next serviced. enet_packet_create
// copies them, so the caller's vector may be freed at once.
int SendBytes(NetClient* client, const std::vector<uint8_t>& bytes, bool state) {
    if (!client->Peer || client->Phase == ClientPhase::Lost || client->Phase == ClientPhase::Refused)
        return 0;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                            state ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return 0;
    // ENet takes over the packet only when the send succeeds. After a failure it still belongs to
    // this function and must be destroyed here.
    if (enet_peer_send(client->Peer, state ? StateChannel : ReliableChannel, packet) < 0) {
        enet_packet_destroy(packet);
        return 0;
    }
    client->BytesSent += bytes.size();
    return 1;
}

} // namespace

int ClientSend(NetClient* client, const Message& message) {
    return SendBytes(client, EncodeMessage(message), message.Type == MessageType::State);
}

int ClientSendRaw(NetClient* client, const std::vector<uint8_t>& bytes) {
    return SendBytes(client, bytes, false);
}

void ClientService(NetClient* client, int timeoutMs) {
    if (!client->Host) return;
    ENetEvent event;
    // Only this first call waits. The loop then takes the events already queued without waiting
    // again, so a busy connection does not multiply the timeout.
    int serviced = enet_host_service(client->Host, &event, static_cast<enet_uint32>(timeoutMs));
    while (serviced > 0) {
        switch (event.type) {
        // The Join can go out no earlier than this, because ENet refuses to send to a peer that is
        // not yet connected.
        case ENET_EVENT_TYPE_CONNECT: {
            Message join;
            join.Type = MessageType::Join;
            join.Version = client->Version;
            join.Name = client->Name;
            join.Password = client->Password;
            ClientSend(client, join);
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            client->BytesReceived += event.packet->dataLength;
            Message m;
            std::string error;
            if (DecodeMessage(event.packet->data, event.packet->dataLength, true, &m, &error))
                Handle(client, m);
            else
                Warn("Refused a message from the server: " + error);
            // The received packet belongs to the receiver. The decoded message holds its own
            // copies, so the packet can go once Handle returns, and must also go when decoding
            // failed.
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            client->Peer = nullptr;
            // The phase is read before Lose changes it, which separates a server that never
            // answered from a connection that broke later.
            Lose(client,
                 client->Phase == ClientPhase::Connecting ? "Could not reach the server" : "Lost connection");
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
        }
        serviced = client->Host ? enet_host_check_events(client->Host, &event) : 0;
    }
}

void ClientClose(NetClient* client) {
    if (!client->Host) return;
    if (client->Peer) {
        enet_peer_disconnect(client->Peer, 0);
        ENetEvent event;
        // Waits for the server to confirm, ending at the disconnect event, at the first 50 ms
        // without any event, or after 20 events. Packets that still arrive are freed unread.
        for (int i = 0; i < 20 && enet_host_service(client->Host, &event, 50) > 0; i++)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                break;
        enet_peer_reset(client->Peer);
        client->Peer = nullptr;
    }
    // The host must go before ENet itself is shut down. Clearing the pointer makes a second
    // ClientClose return at once.
    enet_host_destroy(client->Host);
    client->Host = nullptr;
    enet_deinitialize();
}
