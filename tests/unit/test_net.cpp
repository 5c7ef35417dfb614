// The multiplayer protocol and the server's undo: every message type encodes and decodes back,
// the decoder refuses cut, overlong, wrong-side and out-of-range packets, names are sanitised
// and made unique, the password compare, the flood meter (and the clipboards' own allowance), the
// clipboard messages' checks before and after inflating, and undo/redo that leave alone the cells
// someone else changed since.
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit/edit.h"
#include "edit/history.h"
#include "net/protocol.h"
#include "net/server.h"
#include "ship/put.h"
#include "ship_fixture.h"

#include <zlib.h>

using namespace std::string_literals;

namespace {

// Fills the fields of all message types with values the decoder accepts, so that one function
// serves every type and a test can spoil a single field. A value that stops being valid here would
// make the refusal tests pass for the wrong reason.
Message Sample(MessageType type) {
    Message m;
    m.Type = type;
    m.Name = "alice";
    m.Password = "s3cret pass";
    m.Text = "/set Steel HullPlating";
    m.Held = NetBlock{3, 7, 2, 1};
    m.Cell[0] = 5000, m.Cell[1] = 5001, m.Cell[2] = 9999;
    m.Target[0] = 0, m.Target[1] = 5000, m.Target[2] = 5002;
    // A position may lie outside the cells, as -3.25 does; the fractions are exact in binary, so
    // they survive the trip unchanged.
    m.Position[0] = 5000.5f, m.Position[1] = -3.25f, m.Position[2] = 5010;
    m.State = PlayerState{0, {1, 2, 3}, 0.5f, -0.25f, 4, 9};
    m.States = {PlayerState{4, {5, 6, 7}, 1, 0, 1, 1}, PlayerState{9, {8, 8, 8}, -1, 1.5f, 2, 3}};
    m.Id = 77;
    // 4000000000 is beyond a signed 32-bit integer's 2147483647, so the serial needs all 32 bits.
    m.Serial = 4000000000u;
    m.Sequence = 123456;
    m.Offset = 65536;
    m.Total = 999;
    m.Reason = RefuseReason::VersionMismatch;
    m.Version = 3;
    m.Bytes = {0x1f, 0x8b, 1, 2, 3};
    // The first cell goes from empty to a block and the second from a block to empty, so both
    // directions of a change are encoded.
    m.Change.Cells = {EditCell{10, 20, 30, EditBlock{}, EditBlock{3, 2, 1, 0, 1}},
                      EditCell{11, 20, 30, EditBlock{1, 1, 6, 3, 1}, EditBlock{}}};
    // 9999 is the highest coordinate for an odd plane, 9998 for an even one; the refusal cases
    // below go one beyond each.
    m.Planes.Axis[0] = MirrorPlane{true, false, 9999};
    m.Planes.Axis[2] = MirrorPlane{true, true, 9998};
    m.Copied.Filled = true;
    // -9999 is the farthest offset accepted. The two blocks span a box of 10000 x 10 x 1 = 100000
    // cells, which is still within what a copy takes. Rotation 7 is valid here, though a held
    // block with rotation 7 is refused.
    m.Copied.Cells = {ClipboardCell{0, 0, 0, EditBlock{3, 2, 1, 0, 1}}, ClipboardCell{-9999, 9, 0, EditBlock{1, 1, 7, 3, 1}}};
    return m;
}

// Pairs a type with the one side that may send it; the decoder is told the side and refuses the
// type from the other.
struct TypeCase {
    MessageType type;
    bool fromServer;
};
// Kept by hand: a new message type gets the round trip and the cut checks only once it is listed
// here with its direction.
const std::vector<TypeCase> AllTypes = {
    {MessageType::Join, false},       {MessageType::Place, false},    {MessageType::Remove, false},
    {MessageType::Command, false},    {MessageType::Undo, false},     {MessageType::Redo, false},
    {MessageType::State, false},      {MessageType::Chat, false},     {MessageType::Welcome, true},
    {MessageType::Refused, true},     {MessageType::ShipPiece, true}, {MessageType::ShipDone, true},
    {MessageType::EditApplied, true}, {MessageType::Players, true},   {MessageType::PlayerJoined, true},
    {MessageType::PlayerLeft, true},  {MessageType::ChatLine, true},  {MessageType::Answer, true},
    {MessageType::Mirror, true},      {MessageType::SetClipboard, false}, {MessageType::Clipboard, true},
};

TEST(NetProtocol, EveryMessageDecodesToWhatWasEncodedAndNoShorterPrefixDecodes) {
    for (const TypeCase& c : AllTypes) {
        SCOPED_TRACE(static_cast<int>(c.type));
        const std::vector<uint8_t> bytes = EncodeMessage(Sample(c.type));
        Message back;
        std::string error;
        ASSERT_EQ(DecodeMessage(bytes.data(), bytes.size(), c.fromServer, &back, &error), 1) << error;
        EXPECT_EQ(back.Type, c.type);
        // The encodings are compared rather than the messages, because a field that this type does
        // not carry is not expected to come back.
        EXPECT_EQ(EncodeMessage(back), bytes);
        // The other side never accepts it.
        EXPECT_EQ(DecodeMessage(bytes.data(), bytes.size(), !c.fromServer, &back, &error), 0);
        // Every cut form and every form with a byte too many is refused.
        for (size_t n = 0; n < bytes.size(); n++)
            EXPECT_EQ(DecodeMessage(bytes.data(), n, c.fromServer, &back, &error), 0) << "cut to " << n;
        // A trailing byte must be refused too, so a decoder has to use up the whole packet and not
        // merely find enough in it.
        std::vector<uint8_t> longer = bytes;
        longer.push_back(0);
        EXPECT_EQ(DecodeMessage(longer.data(), longer.size(), c.fromServer, &back, &error), 0);
    }
    // Equal encodings would not reveal a field that the encoder leaves out, so a few decoded
    // values are also compared with the sample directly. The null error pointer is allowed when
    // the text is not wanted.
    const Message place = [] {
        const std::vector<uint8_t> b = EncodeMessage(Sample(MessageType::Place));
        Message m;
        DecodeMessage(b.data(), b.size(), false, &m, nullptr);
        return m;
    }();
    EXPECT_EQ(place.Held.Component, 7);
    EXPECT_EQ(place.Cell[2], 9999);
    EXPECT_FLOAT_EQ(place.Position[1], -3.25f);
    // The planes come back whole: the highest odd and even coordinates, and no y plane.
    const std::vector<uint8_t> mirror = EncodeMessage(Sample(MessageType::Mirror));
    Message planes;
    ASSERT_EQ(DecodeMessage(mirror.data(), mirror.size(), true, &planes, nullptr), 1);
    EXPECT_EQ(planes.Planes, Sample(MessageType::Mirror).Planes);
}

// A sample message changed in one field, which the decoder must refuse.
struct BadCase {
    const char* name;
    MessageType type;
    bool fromServer;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*spoil)(Message*);
};

TEST(NetProtocol, ValuesOutOfRangeAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A static can be used in a lambda without capturing it, which keeps the lambda convertible to
    // the function pointer in BadCase.
    static float spoiled = nan;
    // The cell and plane cases use the first value out of range where they can, such as 10000 for
    // a cell coordinate or spin 4, so a limit that is off by one shows up.
    const std::vector<BadCase> cases = {
        {"cell outside the ship", MessageType::Remove, false, [](Message* m) { m->Cell[1] = 10000; }},
        {"aimed cell outside", MessageType::Place, false, [](Message* m) { m->Target[0] = 65535; }},
        {"position not a number", MessageType::Place, false, [](Message* m) { m->Position[2] = spoiled; }},
        {"position far away", MessageType::State, false, [](Message* m) { m->State.Position[0] = 1e9f; }},
        {"infinite yaw", MessageType::State, false,
         [](Message* m) { m->State.Yaw = std::numeric_limits<float>::infinity(); }},
        {"held rotation 7", MessageType::Place, false, [](Message* m) { m->Held.Rotation = 7; }},
        {"held spin 4", MessageType::Place, false, [](Message* m) { m->Held.Spin = 4; }},
        {"control byte in a name", MessageType::Join, false, [](Message* m) { m->Name = "al\nice"; }},
        {"control byte in chat", MessageType::Chat, false, [](Message* m) { m->Text = "hi\x1b[2J"; }},
        {"empty ship piece", MessageType::ShipPiece, true, [](Message* m) { m->Bytes.clear(); }},
        {"edit cell outside", MessageType::EditApplied, true,
         [](Message* m) { m->Change.Cells[0].Z = 10000; }},
        {"edit block out of range", MessageType::EditApplied, true,
         [](Message* m) { m->Change.Cells[1].Before.Spin = 9; }},
        {"odd plane outside the ship", MessageType::Mirror, true,
         [](Message* m) { m->Planes.Axis[1] = MirrorPlane{true, false, 10000}; }},
        {"even plane beyond the last cell", MessageType::Mirror, true,
         [](Message* m) { m->Planes.Axis[2].Coord = 9999; }},
    };
    for (const BadCase& c : cases) {
        Message m = Sample(c.type);
        c.spoil(&m);
        // The encoder has to write the spoiled value as it is; the refusal must come from the
        // decoder, which cannot count on the sender having checked.
        const std::vector<uint8_t> bytes = EncodeMessage(m);
        Message back;
        std::string error;
        EXPECT_EQ(DecodeMessage(bytes.data(), bytes.size(), c.fromServer, &back, &error), 0) << c.name;
        // A refusal also has to give its reason when the caller passes a string for it.
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // Lengths the encoder would cut: a text length field beyond the limit, an unknown type, a
    // client message beyond its size limit, an unknown refusal.
    std::vector<uint8_t> chat = {static_cast<uint8_t>(MessageType::Chat), 0xFF, 0x01};
    // The length bytes FF 01 are 0x1FF = 511, low byte first, and 511 characters follow. The
    // packet is complete, so it is the text limit that refuses it and not a missing byte.
    chat.resize(3 + 0x1FF, 'a');
    const std::vector<uint8_t> unknown = {200, 0, 0};
    // One byte over the limit for client messages.
    std::vector<uint8_t> huge(ClientMessageLimit + 1, 0);
    huge[0] = static_cast<uint8_t>(MessageType::Chat);
    const std::vector<uint8_t> refusal = {static_cast<uint8_t>(MessageType::Refused), 9, 1, 0};
    // A plane of an unknown kind, and no plane that still names a coordinate.
    const uint8_t mirror = static_cast<uint8_t>(MessageType::Mirror);
    // Each axis takes three bytes: a kind, then a coordinate with its low byte first. Here the x
    // plane has kind 3 and coordinate 1.
    const std::vector<uint8_t> kind = {mirror, 3, 1, 0, 0, 0, 0, 0, 0, 0};
    // The y plane has kind 0, meaning no plane, but coordinate 5. Refusing it leaves just one
    // encoding for an absent plane.
    const std::vector<uint8_t> absent = {mirror, 0, 0, 0, 0, 5, 0, 0, 0, 0};
    Message back;
    for (const auto& [bytes, fromServer] : std::vector<std::pair<std::vector<uint8_t>, bool>>{
             {chat, false},
             {unknown, false},
             {unknown, true},
             {huge, false},
             {refusal, true},
             {kind, true},
             {absent, true}})
        EXPECT_EQ(DecodeMessage(bytes.data(), bytes.size(), fromServer, &back, nullptr), 0);
}

TEST(NetProtocol, JoinVersionIsReadBeforeTheRest) {
    Message join = Sample(MessageType::Join);
    // 7 differs from the sample's version 3, so the value read below can only come from this
    // packet.
    join.Version = 7;
    const std::vector<uint8_t> bytes = EncodeMessage(join);
    EXPECT_EQ(PeekJoinVersion(bytes.data(), bytes.size()), 7);
    // 0 stands for no version to be read: the packet is too short here, and is not a Join below.
    EXPECT_EQ(PeekJoinVersion(bytes.data(), 2), 0);
    const std::vector<uint8_t> chat = EncodeMessage(Sample(MessageType::Chat));
    EXPECT_EQ(PeekJoinVersion(chat.data(), chat.size()), 0);
    // The server's version is passed first and the game's second; swapping them would still
    // compile.
    EXPECT_EQ(DescribeRefusal(RefuseReason::VersionMismatch, 3, 2), "Version mismatch: server 3, game 2");
}

TEST(NetProtocol, NamesAreSanitisedAndUnique) {
    // Runs of spaces shrink to one and those at the ends go. A tab becomes a space while a newline
    // vanishes, hence "andnewline". Quotes, backslashes, control bytes and bytes beyond ASCII are
    // dropped, and a name with nothing left becomes "Player".
    const std::vector<std::pair<std::string, std::string>> names = {
        {"alice", "alice"},
        {"  two   words  ", "two words"},
        {"tab\tand\nnewline", "tab andnewline"},
        {"\"quoted\\\"", "quoted"},
        {"", "Player"},
        {"\x01\x02\x7f", "Player"},
        {"caf\xc3\xa9", "caf"},
        {std::string(40, 'x'), std::string(NameLimit, 'x')},
    };
    for (const auto& [raw, clean] : names)
        EXPECT_EQ(SanitizeName(raw), clean) << raw;
    EXPECT_EQ(UniqueName("bob", {}), "bob");
    // Names are compared without regard to case, but the newcomer keeps the spelling asked for.
    EXPECT_EQ(UniqueName("Bob", {"bob"}), "Bob 2");
    // "BOB 2" also blocks "bob 2", so the number goes on to 3.
    EXPECT_EQ(UniqueName("bob", {"bob", "BOB 2"}), "bob 3");
    const std::string longest(NameLimit, 'y');
    // The base is shortened to make room for the number: the last two characters give way to " 2"
    // and the length stays at the limit.
    const std::string second = UniqueName(longest, {longest});
    EXPECT_EQ(second.size(), NameLimit);
    EXPECT_EQ(second.substr(NameLimit - 2), " 2");
}

TEST(NetProtocol, PasswordsCompareWholeAndDropOnlyTrailingLineBreaks) {
    EXPECT_TRUE(ConstantTimeEqual("", ""));
    EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
    // The s suffix makes a string of four characters with the zero byte included. A comparison
    // that stopped at the first zero would call the two equal.
    EXPECT_FALSE(ConstantTimeEqual("abc", "abc\0"s));
    EXPECT_FALSE(ConstantTimeEqual("abc", "ab"));
    EXPECT_FALSE(ConstantTimeEqual("", "a"));
    // Only line breaks at the end go, in either style and however many; spaces are part of the
    // password, as the next check shows.
    EXPECT_EQ(PasswordFromFileText("pw\r\n\n"), "pw");
    EXPECT_EQ(PasswordFromFileText(" pw \n"), " pw ");
}

// A burst of the allowance passes at once, the next message is refused, and a second later a
// second's worth passes again; a steady rate at the limit passes for ever.
TEST(NetProtocol, FloodMeterAllowsABurstThenTheRate) {
    // A new meter starts with its full burst, which is the rate times the seconds of burst.
    const int burst = static_cast<int>(MessagesPerSecondLimit * FloodBurstSeconds);
    FloodMeter meter;
    for (int i = 0; i < burst; i++)
        EXPECT_TRUE(FloodAllows(&meter, 10.0, 10)) << i;
    // The clock has not moved since the burst, so nothing has been refilled.
    EXPECT_FALSE(FloodAllows(&meter, 10.0, 10));
    int allowed = 0;
    // The loop ends because the time stays at 11.0 and each allowed message uses up some of the
    // allowance. That exactly one second's worth passes also shows that the refused message above
    // cost nothing.
    while (FloodAllows(&meter, 11.0, 10))
        allowed++;
    EXPECT_EQ(allowed, MessagesPerSecondLimit);
    FloodMeter steady;
    // Message i comes i / rate seconds after the start, which makes 100 seconds at exactly the
    // limit; spending and refill must balance without drifting into a refusal.
    for (int i = 0; i < 100 * MessagesPerSecondLimit; i++)
        ASSERT_TRUE(FloodAllows(&steady, 100.0 + i / static_cast<double>(MessagesPerSecondLimit), 10)) << i;
    FloodMeter bytes;
    allowed = 0;
    // Messages of the largest size run out of bytes before they run out of count. The division
    // rounds down because a message that fits only in part is refused.
    while (FloodAllows(&bytes, 20.0, ClientMessageLimit))
        allowed++;
    EXPECT_EQ(allowed, static_cast<int>(BytesPerSecondLimit * FloodBurstSeconds) /
                           static_cast<int>(ClientMessageLimit));
}

// The clipboard messages' allowance: the largest blueprint passes twice at once, a third is
// refused, and half a minute later one more passes; the edits' allowance is not touched by them.
TEST(NetProtocol, ClipboardsHaveAnAllowanceOfTheirOwn) {
    // The same FloodAllows is given ClipboardFlood for its limits. The meter holds the state, so
    // each allowance needs a meter of its own.
    FloodMeter meter;
    EXPECT_TRUE(FloodAllows(&meter, 10.0, ClipboardMessageLimit, ClipboardFlood));
    EXPECT_TRUE(FloodAllows(&meter, 10.0, ClipboardMessageLimit, ClipboardFlood));
    EXPECT_FALSE(FloodAllows(&meter, 10.0, ClipboardMessageLimit, ClipboardFlood));
    // Ten seconds refill too little for another message of the largest size; by 43.0, which is 33
    // seconds after the burst, there is enough.
    EXPECT_FALSE(FloodAllows(&meter, 20.0, ClipboardMessageLimit, ClipboardFlood));
    EXPECT_TRUE(FloodAllows(&meter, 43.0, ClipboardMessageLimit, ClipboardFlood));
    // Small clipboards: one a second after a burst.
    FloodMeter small;
    int allowed = 0;
    while (FloodAllows(&small, 5.0, 100, ClipboardFlood))
        allowed++;
    EXPECT_EQ(allowed, static_cast<int>(ClipboardMessagesPerSecondLimit * ClipboardBurstSeconds));
    // One second refills a single message, so the second one at the same time is refused.
    EXPECT_TRUE(FloodAllows(&small, 6.0, 100, ClipboardFlood));
    EXPECT_FALSE(FloodAllows(&small, 6.0, 100, ClipboardFlood));
}

// A clipboard body as the encoder lays it out: type, flag, block count, deflated length, bytes.
std::vector<uint8_t> ClipboardMessage(MessageType type, uint8_t flag, uint32_t blocks, const std::vector<uint8_t>& packed,
                                      uint32_t claimed = UINT32_MAX) {
    // Built by hand so that the header can disagree with the body, which the encoder would not
    // produce. The header is ten bytes: type, flag, then two 32-bit numbers.
    std::vector<uint8_t> out = {static_cast<uint8_t>(type), flag};
    // UINT32_MAX means that the true size is written; another value is written as claimed,
    // whatever the number of bytes that follow.
    const uint32_t size = claimed == UINT32_MAX ? static_cast<uint32_t>(packed.size()) : claimed;
    // Both numbers go low byte first: a block count of 2 becomes 02 00 00 00.
    for (uint32_t v : {blocks, size})
        for (int k = 0; k < 4; k++)
            out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(raw.size())));
    // On the way in n is the room in the buffer, on the way out the bytes used. compressBound
    // gives the room needed at worst, and the resize below cuts off the rest. Empty input still
    // gives a short stream, so Deflated({}) differs from no bytes at all.
    uLongf n = static_cast<uLongf>(out.size());
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
    out.resize(n);
    return out;
}

// The columns of blocks at offsets d of material 1, component 1.
std::vector<uint8_t> Columns(const std::vector<std::array<int16_t, 3>>& d, uint8_t rotation = 0) {
    const size_t n = d.size();
    // The data is laid out by column, not by block: all x offsets, then y, z, materials,
    // components and rotations. For two blocks x takes bytes 0 to 3, y 4 to 7, z 8 to 11,
    // materials 12 to 15, components 16 to 19 and rotations 20 to 21. What is not set below stays
    // zero.
    std::vector<uint8_t> raw(n * ClipboardCellBytes, 0);
    for (size_t i = 0; i < n; i++) {
        for (size_t a = 0; a < 3; a++) {
            // Two's complement, low byte first: -10000 is 0xD8F0 and is written as F0 D8. The high
            // byte is taken from the unsigned value so that the sign is not shifted in.
            raw[2 * (a * n + i)] = static_cast<uint8_t>(d[i][a] & 0xFF);
            raw[2 * (a * n + i) + 1] = static_cast<uint8_t>(static_cast<uint16_t>(d[i][a]) >> 8);
        }
        // Only the low byte of the 16-bit material and component is set; the high byte is already
        // zero.
        raw[6 * n + 2 * i] = 1;
        raw[8 * n + 2 * i] = 1;
        raw[10 * n + i] = rotation;
    }
    return raw;
}

TEST(NetProtocol, ClipboardsAreCheckedBeforeAndAfterInflating) {
    // A solid box of the largest size a copy takes goes whole, well under the byte limit.
    Message big;
    // A box of 100 x 100 x 100 gives a million blocks. Their values repeat in a regular pattern,
    // which is why the columns deflate so well.
    big.Type = MessageType::SetClipboard;
    big.Copied.Filled = true;
    for (int16_t x = 0; x < 100; x++)
        for (int16_t y = 0; y < 100; y++)
            for (int16_t z = 0; z < 100; z++)
                big.Copied.Cells.push_back(ClipboardCell{x, y, z, EditBlock{static_cast<uint16_t>(1 + (x + y) % 3), 1,
                                                                            static_cast<uint8_t>(z % 7), 0, 1}});
    const std::vector<uint8_t> bigBytes = EncodeMessage(big);
    EXPECT_LT(bigBytes.size(), ClipboardBytesLimit / 16);
    Message back;
    std::string error;
    ASSERT_EQ(DecodeMessage(bigBytes.data(), bigBytes.size(), false, &back, &error), 1) << error;
    // The size is asserted first, as the checks below index into the list.
    ASSERT_EQ(back.Copied.Cells.size(), big.Copied.Cells.size());
    // Index 123456 is x 12, y 34, z 56, since z runs fastest: DY must be 34 and the material 1 +
    // 46 % 3 = 2.
    EXPECT_EQ(back.Copied.Cells[123456].DY, big.Copied.Cells[123456].DY);
    EXPECT_EQ(back.Copied.Cells[123456].Block, big.Copied.Cells[123456].Block);
    // A copy of an empty box (filled, no blocks) and no copy at all stay apart.
    for (bool filled : {false, true}) {
        Message empty;
        empty.Type = MessageType::Clipboard;
        empty.Copied.Filled = filled;
        const std::vector<uint8_t> b = EncodeMessage(empty);
        ASSERT_EQ(DecodeMessage(b.data(), b.size(), true, &back, &error), 1) << error;
        EXPECT_EQ(back.Copied.Filled, filled);
        EXPECT_FALSE(back.CopiedWithheld);
    }

    const MessageType set = MessageType::SetClipboard, sent = MessageType::Clipboard;
    // A sound body of two blocks that several cases share, so that only their header is wrong.
    const std::vector<uint8_t> two = Deflated(Columns({{0, 0, 0}, {1, 0, 0}}));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool fromServer;
    };
    // Starts as a valid message and is padded with zeros to one byte over the limit for a whole
    // clipboard message.
    std::vector<uint8_t> tooLong = ClipboardMessage(set, 1, 2, two);
    tooLong.resize(ClipboardMessageLimit + 1, 0);
    // The flag is 0 for no copy, 1 for a copy and 2 for withheld, which only the server may send.
    // Ten mebibytes of zeros deflate to a small stream that claims one block, so the output has to
    // be bounded by the block count. Offsets 0 and 100 on each axis span 101 cells, and 101 cubed
    // is 1030301, more than the million a copy takes.
    const std::vector<Case> cases = {
        {"more blocks than a copy takes", ClipboardMessage(set, 1, ClipboardCellLimit + 1, two), false},
        {"deflated bytes over the limit", ClipboardMessage(set, 1, 2, two, ClipboardBytesLimit + 1), false},
        {"no deflated bytes", ClipboardMessage(set, 1, 0, {}), false},
        {"a length beyond the message", ClipboardMessage(set, 1, 2, two, static_cast<uint32_t>(two.size() + 1)), false},
        {"a message over the clipboard's size limit", tooLong, false},
        {"inflates to more than its blocks", ClipboardMessage(set, 1, 1, Deflated(std::vector<uint8_t>(10 << 20, 0))), false},
        {"inflates to fewer than its blocks", ClipboardMessage(set, 1, 3, two), false},
        {"no deflate stream", ClipboardMessage(set, 1, 2, std::vector<uint8_t>(40, 0x55)), false},
        {"two blocks at one offset", ClipboardMessage(set, 1, 2, Deflated(Columns({{4, 0, 0}, {4, 0, 0}}))), false},
        {"a box of more cells than a copy takes", ClipboardMessage(set, 1, 2, Deflated(Columns({{0, 0, 0}, {100, 100, 100}}))), false},
        {"an offset outside the ship", ClipboardMessage(set, 1, 1, Deflated(Columns({{0, -10000, 0}}))), false},
        {"rotation 8", ClipboardMessage(sent, 1, 2, Deflated(Columns({{0, 0, 0}, {1, 0, 0}}, 8))), true},
        {"blocks without a copy made", ClipboardMessage(sent, 0, 2, two), true},
        {"withheld from a client", ClipboardMessage(set, 2, 0, Deflated({})), false},
        {"an unknown flag", ClipboardMessage(sent, 3, 0, Deflated({})), true},
    };
    for (const Case& c : cases) {
        // Emptied for each case, or the text left by an earlier refusal would satisfy the check
        // that this one gave a reason.
        error.clear();
        EXPECT_EQ(DecodeMessage(c.bytes.data(), c.bytes.size(), c.fromServer, &back, &error), 0) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // The same bytes of two blocks are accepted where nothing is spoiled.
    const std::vector<uint8_t> good = ClipboardMessage(set, 1, 2, two);
    // Shows that the refusals above come from what was spoiled and not from the way these messages
    // are built by hand.
    EXPECT_EQ(DecodeMessage(good.data(), good.size(), false, &back, &error), 1) << error;

    // A clipboard that deflates to more than the limit goes withheld, with no blocks.
    Message noisy;
    noisy.Type = MessageType::Clipboard;
    noisy.Copied.Filled = true;
    // Random materials and components alone make four bytes for each of the million blocks that
    // deflate cannot shrink, so the result is far larger than that of the regular box above. The
    // seed is fixed, so the size does not vary.
    std::mt19937 random(7);
    for (int16_t x = 0; x < 100; x++)
        for (int16_t y = 0; y < 100; y++)
            for (int16_t z = 0; z < 100; z++)
                noisy.Copied.Cells.push_back(ClipboardCell{
                    x, y, z,
                    EditBlock{static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                              static_cast<uint8_t>(random() % 8), static_cast<uint8_t>(random() % 4), 1}});
    const std::vector<uint8_t> withheld = EncodeMessage(noisy);
    // Only the header and an empty stream are left.
    EXPECT_LT(withheld.size(), 100u);
    ASSERT_EQ(DecodeMessage(withheld.data(), withheld.size(), true, &back, &error), 1) << error;
    // The flag lets a client tell a clipboard too large to send from a copy of an empty box, which
    // has no blocks either.
    EXPECT_TRUE(back.CopiedWithheld);
    EXPECT_TRUE(back.Copied.Cells.empty());
}

class ServerUndoTest : public ShipFixture {};

// Player A places three blocks as one edit; player B then replaces one of them. A's undo takes
// away the other two and leaves B's block; the applied edit, replayed forwards on a copy of the
// ship as it was, gives the same ship; redo puts back only those two.
TEST_F(ServerUndoTest, UndoSkipsCellsSomeoneElseChangedAndRedoRestoresOnlyItsOwn) {
    EditHistory a;
    EditRecording recording;
    // Puts on this ship are gathered until EndEditRecording. B's change comes after that, so it
    // does not get into A's history.
    BeginEditRecording(&ship_, &recording);
    for (uint16_t x = 100; x < 103; x++)
        ASSERT_EQ(ShipPutNoNetwork(MakeBlock(1, 1), x, 100, 100, &ship_), 1);
    PushEdit(EndEditRecording(&recording), &a);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(2, 1), 101, 100, 100, &ship_), 1); // B's change

    // The replica is built with B's block already in place, the state a second client would have
    // just before the undo.
    Ship replica;
    InitializeShip(&replica, 1);
    ASSERT_NE(InitializeShipMegaChunk(&replica), nullptr);
    for (uint16_t x = 100; x < 103; x++)
        ASSERT_EQ(ShipPutNoNetwork(x == 101 ? MakeBlock(2, 1) : MakeBlock(1, 1), x, 100, 100, &replica), 1);

    Edit applied;
    size_t skipped = 0;
    // false asks for undo and true for redo. applied receives the cells really changed, and
    // skipped the number left alone because they no longer hold what A put there.
    ASSERT_EQ(UndoOwnEdit(&a, &ship_, false, &applied, &skipped), 1);
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(applied.Cells.size(), 2u);
    EXPECT_FALSE(ReadEditBlock(100, 100, 100, &ship_).Present);
    EXPECT_EQ(ReadEditBlock(101, 100, 100, &ship_).Material, 2);
    EXPECT_FALSE(ReadEditBlock(102, 100, 100, &ship_).Present);
    // applied describes the undo itself as a change, so a client replays it forwards, although the
    // server was going back.
    ASSERT_EQ(ApplyEdit(applied, true, &replica), 1);
    // 99 and 103 are included to show that nothing beside the three cells was touched.
    for (uint16_t x = 99; x < 104; x++)
        EXPECT_EQ(ReadEditBlock(x, 100, 100, &replica), ReadEditBlock(x, 100, 100, &ship_)) << x;

    ASSERT_EQ(UndoOwnEdit(&a, &ship_, true, &applied, &skipped), 1);
    // Nothing is skipped because the redo holds only the two cells that the undo took away; B's
    // cell has dropped out of the edit.
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(applied.Cells.size(), 2u);
    EXPECT_EQ(ReadEditBlock(100, 100, 100, &ship_).Material, 1);
    EXPECT_EQ(ReadEditBlock(101, 100, 100, &ship_).Material, 2);
    // The edit is back on the undo list with two cells instead of three, and the history's byte
    // count must match that smaller edit, the only one it holds.
    EXPECT_EQ(a.Bytes, EditBytes(a.Undo.back()));
    EXPECT_EQ(UndoOwnEdit(&a, &ship_, true, &applied, &skipped), 0); // nothing left to redo
    FreeShip(&replica);
}

} // namespace
