// The multiplayer protocol: the messages a game client or bot and the server exchange over ENet,
// their encoding into packets and the one decoder, which checks every length and range before a
// field is used. docs/PROTOCOL.md describes the bytes. Also the rules both sides share: player
// names (sanitised, made unique), the password compare in constant time, the flood limits.
// Depends on edit/edit, edit/clipboard, edit/commands (the region cell limit), ship/world,
// ship/tables and zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "edit/clipboard.h"
#include "edit/commands.h"
#include "edit/edit.h"

// Raised whenever a message's meaning or layout changes.
// 2: the clipboard messages (a server of version 1 would count a SetClipboard as an offence and
// leave the player's clipboard as it was).
// 3: command lines and answers carry a serial, so that a game knows which of its commands the
// server has answered.
inline constexpr uint16_t ProtocolVersion = 3;
inline constexpr uint16_t DefaultServerPort = 30500;
// ENet channels: 0 reliable and ordered (join, ship stream, edits, chat), 1 unsequenced (states).
inline constexpr uint8_t ReliableChannel = 0, StateChannel = 1, ChannelCount = 2;
// How long a peer may leave reliable data unacknowledged before it counts as gone, for both
// sides' enet_peer_timeout (ENet's retry limit, minimum and maximum). ENet's own minimum of
// 5 s drops a player whose game or server was only starved of the processor for a few seconds
// (a loaded machine, a long save, a swap storm); 15 s to 30 s rides that out, and a dead
// peer is still noticed within half a minute.
inline constexpr uint32_t PeerTimeoutLimit = 32, PeerTimeoutMinimumMs = 15000, PeerTimeoutMaximumMs = 30000;

inline constexpr size_t NameLimit = 24;      // bytes of a sanitised player name
inline constexpr size_t PasswordLimit = 256; // bytes of a password
inline constexpr size_t TextLimit = 400;     // bytes of a chat line, command line or answer
inline constexpr size_t PieceLimit = 32768;  // bytes of one piece of the ship stream
inline constexpr size_t ClientMessageLimit = 1024;
inline constexpr size_t ServerMessageLimit = size_t{64} << 20;
inline constexpr size_t StatesLimit = 64; // player states in one Players message
// A clipboard travels deflated (SetClipboard, Clipboard): at most ClipboardCellLimit blocks (the
// region cell limit, as a /copy on the server takes at most), in a box of at most that many
// cells, the deflated bytes at most ClipboardBytesLimit, inflated exactly ClipboardCellBytes a
// block.
inline constexpr uint64_t ClipboardCellLimit = CommandCellLimit;
inline constexpr size_t ClipboardBytesLimit = size_t{4} << 20;
inline constexpr size_t ClipboardCellBytes = 12;
// The largest SetClipboard a client may send.
inline constexpr size_t ClipboardMessageLimit = ClipboardBytesLimit + 16;
// A client may send this many messages and bytes a second on average, in bursts of up to
// FloodBurstSeconds' worth (a stalled or lossy link, or a client that was held up, delivers what
// it held back all at once); a message
// beyond that is refused, and MaxStrikes refusals disconnect the client.
inline constexpr int MessagesPerSecondLimit = 60;
inline constexpr int BytesPerSecondLimit = 16384;
inline constexpr double FloodBurstSeconds = 30;
inline constexpr int MaxStrikes = 10;
// SetClipboard messages are counted apart, on limits of their own: on average one message and
// 128 KiB a second, in bursts of up to 72 seconds' worth (9 MiB: two of the largest clipboards
// back to back, or many ordinary ones), so that a blueprint always goes through but a stream of
// them is refused.
inline constexpr int ClipboardMessagesPerSecondLimit = 1;
inline constexpr int ClipboardBytesPerSecondLimit = 131072;
inline constexpr double ClipboardBurstSeconds = 72;

enum class MessageType : uint8_t {
    // client to server
    Join = 1,
    Place = 2,
    Remove = 3,
    Command = 4,
    Undo = 5,
    Redo = 6,
    State = 7,
    Chat = 8,
    SetClipboard = 9,
    // server to client
    Welcome = 64,
    Refused = 65,
    ShipPiece = 66,
    ShipDone = 67,
    EditApplied = 68,
    Players = 69,
    PlayerJoined = 70,
    PlayerLeft = 71,
    ChatLine = 72,
    Answer = 73,
    Mirror = 74,
    Clipboard = 75,
};

enum class RefuseReason : uint8_t { WrongPassword = 1, ServerFull = 2, VersionMismatch = 3 };

// A held block as the client sends it (what a save holds of a block).
struct NetBlock {
    uint16_t Material = 0, Component = 0;
    uint8_t Rotation = 0, Spin = 0;
};

struct PlayerState {
    uint32_t Id = 0;                      // 0 in a client's own State message
    float Position[3] = {0, 0, 0};        // ship-relative, in blocks
    float Yaw = 0, Pitch = 0;             // radians
    uint16_t Material = 0, Component = 0; // the held block
};

// One message; only the fields of its type are meaningful.
struct Message {
    MessageType Type = MessageType::Join;
    uint16_t Version = ProtocolVersion; // Join, Welcome, Refused
    std::string Name;                   // Join, Welcome, PlayerJoined
    std::string Password;               // Join
    std::string Text;                   // Command, Chat, ChatLine, Answer
    // Command: the sender's count of its command lines so far; Answer: the serial of the command
    // it answers (every answer to it carries it, and the clipboard the command changed is sent
    // before them), 0 for one that answers no Command message.
    uint32_t Serial = 0;
    NetBlock Held;                      // Place
    uint16_t Cell[3] = {0, 0, 0};       // Place (the free cell), Remove
    uint16_t Target[3] = {0, 0, 0};     // Place (the aimed cell)
    float Position[3] = {0, 0, 0};      // Place (the player's ship-relative position)
    PlayerState State;                  // State
    std::vector<PlayerState> States;    // Players
    uint32_t Id = 0;                    // Welcome, EditApplied, PlayerJoined, PlayerLeft, ChatLine
    uint32_t Sequence = 0;              // ShipDone, EditApplied
    uint32_t Offset = 0, Total = 0;     // ShipPiece (offset), Welcome and ShipDone (stream bytes)
    RefuseReason Reason = RefuseReason::WrongPassword; // Refused
    std::vector<uint8_t> Bytes;                        // ShipPiece
    Edit Change;                                       // EditApplied
    MirrorPlanes Planes;                               // Mirror
    Clipboard Copied;                                  // SetClipboard, Clipboard
    // Clipboard: the clipboard deflates to more than ClipboardBytesLimit and is not sent (Copied
    // then empty).
    bool CopiedWithheld = false;
};

std::vector<uint8_t> EncodeMessage(const Message& message);
// Decodes one packet. fromServer selects which side's messages are accepted (a client never
// accepts a client message and the reverse) and the size limit. 1 decoded; 0 with the reason in
// *error when the packet is too long or short, of an unknown or wrong-side type, or holds a value
// out of range (a name or text too long or with control bytes, a coordinate outside the ship, a
// block out of range, a position not finite or far outside the ship, a mirror plane of an unknown
// kind or outside the ship, a clipboard whose deflated bytes are too many or inflate to other
// than its blocks, with a block out of range, two blocks at one offset or a box too large).
int DecodeMessage(const uint8_t* bytes, size_t size, bool fromServer, Message* out, std::string* error);

// Whether the catalogues hold every block of the clipboard (a decoded clipboard is in range, but
// only the side holding the catalogues knows what they describe).
bool ClipboardBlocksDescribed(const Clipboard& clipboard);

// The longest message of a type the decoder accepts from that side.
size_t MessageSizeLimit(MessageType type, bool fromServer);

// A Join's version field, read before anything else so that a client of another version gets its
// answer; 0 when the packet is no Join.
uint16_t PeekJoinVersion(const uint8_t* bytes, size_t size);

// The player name: printable ASCII but quotes and backslashes, inner spaces kept single, cut to
// NameLimit bytes; "Player" when nothing is left.
std::string SanitizeName(const std::string& name);
// The name, or the name with " 2", " 3" ... that no one in taken has (compared in any case).
std::string UniqueName(const std::string& name, const std::vector<std::string>& taken);

// Compares two strings in time that depends only on their lengths.
bool ConstantTimeEqual(const std::string& a, const std::string& b);
// A password file's content without its trailing line breaks.
std::string PasswordFromFileText(const std::string& text);

// The words of a refusal shown to the player: "Wrong password", "Server full",
// "Version mismatch: server 3, game 2".
std::string DescribeRefusal(RefuseReason reason, uint16_t serverVersion, uint16_t gameVersion);

// The rates a meter allows: messages and bytes a second, the burst in seconds of them, and the
// most bytes one message is counted as (its type's size limit).
struct FloodLimits {
    double MessagesPerSecond, BytesPerSecond, BurstSeconds;
    size_t MessageBytes;
};
inline constexpr FloodLimits MessageFlood{MessagesPerSecondLimit, BytesPerSecondLimit, FloodBurstSeconds,
                                          ClientMessageLimit};
inline constexpr FloodLimits ClipboardFlood{ClipboardMessagesPerSecondLimit, ClipboardBytesPerSecondLimit,
                                            ClipboardBurstSeconds, ClipboardMessageLimit};
// What one client may still send: two token buckets, refilled at the limits up to the burst
// (full before the first message).
struct FloodMeter {
    double Last = -1; // seconds; -1 before the first message
    double Messages = 0, Bytes = 0;
};
// Counts a message of size bytes at time now (seconds); false (nothing counted) when it goes over
// a limit.
bool FloodAllows(FloodMeter* meter, double now, size_t size, const FloodLimits& limits = MessageFlood);
