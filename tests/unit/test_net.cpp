// The multiplayer protocol and the server's undo: every message type encodes and decodes back,
// the decoder refuses cut, overlong, wrong-side and out-of-range packets, names are sanitised
// and made unique, the password compare, the flood meter, and undo/redo that leave alone the
// cells someone else changed since.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit/edit.h"
#include "edit/history.h"
#include "net/protocol.h"
#include "net/server.h"
#include "ship/put.h"
#include "ship_fixture.h"

using namespace std::string_literals;

namespace {

// Fills the fields of all the message types at once, so one message can be encoded as any of them.
// Each value has to be one the decoder accepts: the refusal tests spoil a single field of it, and
// a second bad field would hide whether the spoiled one was caught.
Message Sample(MessageType type) {
    Message m;
    m.Type = type;
    m.Name = "alice";
    m.Password = "s3cret pass";
    m.Text = "/set Steel HullPlating";
    m.Held = NetBlock{3, 7, 2, 1};
    // 9999 is the last valid coordinate; the bad cases below go one further, to 10000, and must be
    // refused.
    m.Cell[0] = 5000, m.Cell[1] = 5001, m.Cell[2] = 9999;
    m.Target[0] = 0, m.Target[1] = 5000, m.Target[2] = 5002;
    m.Position[0] = 5000.5f, m.Position[1] = -3.25f, m.Position[2] = 5010;
    m.State = PlayerState{0, {1, 2, 3}, 0.5f, -0.25f, 4, 9};
    m.States = {PlayerState{4, {5, 6, 7}, 1, 0, 1, 1}, PlayerState{9, {8, 8, 8}, -1, 1.5f, 2, 3}};
    m.Id = 77;
    m.Sequence = 123456;
    m.Offset = 65536;
    m.Total = 999;
    m.Reason = RefuseReason::VersionMismatch;
    m.Version = 3;
    m.Bytes = {0x1f, 0x8b, 1, 2, 3};
    // Each cell pairs a default block with a filled one, in opposite order, so both sides of a
    // cell travel in both forms. The second cell's Before has to stay filled, because a bad case
    // spoils its Spin.
    m.Change.Cells = {EditCell{10, 20, 30, EditBlock{}, EditBlock{3, 2, 1, 0, 1}},
                      EditCell{11, 20, 30, EditBlock{1, 1, 6, 3, 1}, EditBlock{}}};
    // An even plane lies between Coord and Coord + 1, so its highest value is 9998 (between 9998
    // and 9999), while an odd plane runs through a cell and may be 9999. Axis 1 stays unset.
    m.Planes.Axis[0] = MirrorPlane{true, false, 9999};
    m.Planes.Axis[2] = MirrorPlane{true, true, 9998};
    return m;
}

struct TypeCase {
    MessageType type;
    // The one side this type may come from; the round trip also decodes with it flipped and
    // expects a refusal.
    bool fromServer;
};
// Kept by hand: a new message type is only tested once it is added here with its direction.
const std::vector<TypeCase> AllTypes = {
    {MessageType::Join, false},       {MessageType::Place, false},    {MessageType::Remove, false},
    {MessageType::Command, false},    {MessageType::Undo, false},     {MessageType::Redo, false},
    {MessageType::State, false},      {MessageType::Chat, false},     {MessageType::Welcome, true},
    {MessageType::Refused, true},     {MessageType::ShipPiece, true}, {MessageType::ShipDone, true},
    {MessageType::EditApplied, true}, {MessageType::Players, true},   {MessageType::PlayerJoined, true},
    {MessageType::PlayerLeft, true},  {MessageType::ChatLine, true},  {MessageType::Answer, true},
    {MessageType::Mirror, true},
};

TEST(NetProtocol, EveryMessageDecodesToWhatWasEncodedAndNoShorterPrefixDecodes) {
    for (const TypeCase& c : AllTypes) {
        SCOPED_TRACE(static_cast<int>(c.type));
        const std::vector<uint8_t> bytes = EncodeMessage(Sample(c.type));
        Message back;
        std::string error;
        // An assertion that stops the test, since the comparisons below mean nothing when back was
        // not filled.
        ASSERT_EQ(DecodeMessage(bytes.data(), bytes.size(), c.fromServer, &back, &error), 1) << error;
        EXPECT_EQ(back.Type, c.type);
        // Re-encoding compares just the fields this type carries, whereas the rest of back never
        // travelled and would differ from the sample.
        EXPECT_EQ(EncodeMessage(back), bytes);
        // The other side never accepts it.
        EXPECT_EQ(DecodeMessage(bytes.data(), bytes.size(), !c.fromServer, &back, &error), 0);
        // Every cut form and every form with a byte too many is refused.
        for (size_t n = 0; n < bytes.size(); n++)
            EXPECT_EQ(DecodeMessage(bytes.data(), n, c.fromServer, &back, &error), 0) << "cut to " << n;
        std::vector<uint8_t> longer = bytes;
        longer.push_back(0);
        EXPECT_EQ(DecodeMessage(longer.data(), longer.size(), c.fromServer, &back, &error), 0);
    }
    // A field left out by both the encoder and the decoder would still give equal bytes above, so
    // a few decoded fields are also held against the literals in Sample.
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
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*spoil)(Message*);
};

TEST(NetProtocol, ValuesOutOfRangeAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Static so that a lambda without captures can still read it; the local nan could not be used
    // that way.
    static float spoiled = nan;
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
        // A fresh sample for each case, so a spoiled field never carries over into the next one.
        Message m = Sample(c.type);
        c.spoil(&m);
        const std::vector<uint8_t> bytes = EncodeMessage(m);
        Message back;
        std::string error;
        EXPECT_EQ(DecodeMessage(bytes.data(), bytes.size(), c.fromServer, &back, &error), 0) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // Lengths the encoder would cut: a text length field beyond the limit, an unknown type, a
    // client message beyond its size limit, an unknown refusal.
    std::vector<uint8_t> chat = {static_cast<uint8_t>(MessageType::Chat), 0xFF, 0x01};
    chat.resize(3 + 0x1FF, 'a');
    const std::vector<uint8_t> unknown = {200, 0, 0};
    std::vector<uint8_t> huge(ClientMessageLimit + 1, 0);
    huge[0] = static_cast<uint8_t>(MessageType::Chat);
    const std::vector<uint8_t> refusal = {static_cast<uint8_t>(MessageType::Refused), 9, 1, 0};
    // A plane of an unknown kind, and no plane that still names a coordinate.
    const uint8_t mirror = static_cast<uint8_t>(MessageType::Mirror);
    // After the type byte come three groups of three bytes, one per axis: the kind, then the
    // coordinate with its low byte first. Here the first axis has kind 3 with coordinate 1.
    const std::vector<uint8_t> kind = {mirror, 3, 1, 0, 0, 0, 0, 0, 0, 0};
    // The second axis has kind 0, no plane, yet coordinate 5. Refusing it leaves a single encoding
    // for an absent plane.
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
    // Differs from the 3 in Sample, so the value read back must come from these bytes.
    join.Version = 7;
    const std::vector<uint8_t> bytes = EncodeMessage(join);
    EXPECT_EQ(PeekJoinVersion(bytes.data(), bytes.size()), 7);
    // Zero stands for no version: two bytes are too few to hold one, and the chat message below is
    // no join at all.
    EXPECT_EQ(PeekJoinVersion(bytes.data(), 2), 0);
    const std::vector<uint8_t> chat = EncodeMessage(Sample(MessageType::Chat));
    EXPECT_EQ(PeekJoinVersion(chat.data(), chat.size()), 0);
    EXPECT_EQ(DescribeRefusal(RefuseReason::VersionMismatch, 3, 2), "Version mismatch: server 3, game 2");
}

TEST(NetProtocol, NamesAreSanitisedAndUnique) {
    // A tab turns into a space while other control bytes, quotes, backslashes and bytes beyond
    // ASCII are dropped. Runs of spaces shrink to one and the ends are trimmed; a name left empty
    // becomes Player.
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
    // Names are compared without regard to case, but the new player keeps the spelling asked for.
    // In the next check "BOB 2" likewise blocks "bob 2", so the number moves on to 3.
    EXPECT_EQ(UniqueName("Bob", {"bob"}), "Bob 2");
    EXPECT_EQ(UniqueName("bob", {"bob", "BOB 2"}), "bob 3");
    const std::string longest(NameLimit, 'y');
    // The suffix has to fit within NameLimit, so the name gives up its last two characters for "
    // 2".
    const std::string second = UniqueName(longest, {longest});
    EXPECT_EQ(second.size(), NameLimit);
    EXPECT_EQ(second.substr(NameLimit - 2), " 2");
}

TEST(NetProtocol, PasswordsCompareWholeAndDropOnlyTrailingLineBreaks) {
    EXPECT_TRUE(ConstantTimeEqual("", ""));
    EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
    // The s suffix keeps the zero byte, making a string of four characters. Without it the literal
    // would end at "abc" and compare equal.
    EXPECT_FALSE(ConstantTimeEqual("abc", "abc\0"s));
    EXPECT_FALSE(ConstantTimeEqual("abc", "ab"));
    EXPECT_FALSE(ConstantTimeEqual("", "a"));
    EXPECT_EQ(PasswordFromFileText("pw\r\n\n"), "pw");
    EXPECT_EQ(PasswordFromFileText(" pw \n"), " pw ");
}

// A burst of the allowance passes at once, the next message is refused, and a second later a
// second's worth passes again; a steady rate at the limit passes for ever.
TEST(NetProtocol, FloodMeterAllowsABurstThenTheRate) {
    // All these calls carry the same time, so nothing is refilled between them and exactly this
    // many fit.
    const int burst = static_cast<int>(MessagesPerSecondLimit * FloodBurstSeconds);
    FloodMeter meter;
    for (int i = 0; i < burst; i++)
        EXPECT_TRUE(FloodAllows(&meter, 10.0, 10)) << i;
    EXPECT_FALSE(FloodAllows(&meter, 10.0, 10));
    int allowed = 0;
    // Time stands still at 11.0, so the loop ends once the one second's refill since 10.0 is
    // spent.
    while (FloodAllows(&meter, 11.0, 10))
        allowed++;
    EXPECT_EQ(allowed, MessagesPerSecondLimit);
    FloodMeter steady;
    for (int i = 0; i < 100 * MessagesPerSecondLimit; i++)
        ASSERT_TRUE(FloodAllows(&steady, 100.0 + i / static_cast<double>(MessagesPerSecondLimit), 10)) << i;
    // Messages of the largest size use up the byte allowance before the message count. The
    // expected number is rounded down, as a message that fits only in part is refused.
    FloodMeter bytes;
    allowed = 0;
    while (FloodAllows(&bytes, 20.0, ClientMessageLimit))
        allowed++;
    EXPECT_EQ(allowed, static_cast<int>(BytesPerSecondLimit * FloodBurstSeconds) /
                           static_cast<int>(ClientMessageLimit));
}

class ServerUndoTest : public ShipFixture {};

// Player A places three blocks as one edit; player B then replaces one of them. A's undo takes
// away the other two and leaves B's block; the applied edit, replayed forwards on a copy of the
// ship as it was, gives the same ship; redo puts back only those two.
TEST_F(ServerUndoTest, UndoSkipsCellsSomeoneElseChangedAndRedoRestoresOnlyItsOwn) {
    EditHistory a;
    EditRecording recording;
    // Puts on ship_ are recorded from here until EndEditRecording. B's put comes after that, so
    // A's history knows nothing of it and cell 101 no longer holds what A's edit left there.
    BeginEditRecording(&ship_, &recording);
    for (uint16_t x = 100; x < 103; x++)
        ASSERT_EQ(ShipPutNoNetwork(MakeBlock(1, 1), x, 100, 100, &ship_), 1);
    PushEdit(EndEditRecording(&recording), &a);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(2, 1), 101, 100, 100, &ship_), 1); // B's change

    // Built to match ship_ just before the undo, with materials 1, 2, 1 at x 100 to 102, as
    // another player's copy would be.
    Ship replica;
    InitializeShip(&replica, 1);
    ASSERT_NE(InitializeShipMegaChunk(&replica), nullptr);
    for (uint16_t x = 100; x < 103; x++)
        ASSERT_EQ(ShipPutNoNetwork(x == 101 ? MakeBlock(2, 1) : MakeBlock(1, 1), x, 100, 100, &replica), 1);

    Edit applied;
    size_t skipped = 0;
    // False undoes and true redoes. Cell 101 is counted in skipped, and applied receives only the
    // two cells that really changed.
    ASSERT_EQ(UndoOwnEdit(&a, &ship_, false, &applied, &skipped), 1);
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(applied.Cells.size(), 2u);
    EXPECT_FALSE(ReadEditBlock(100, 100, 100, &ship_).Present);
    EXPECT_EQ(ReadEditBlock(101, 100, 100, &ship_).Material, 2);
    EXPECT_FALSE(ReadEditBlock(102, 100, 100, &ship_).Present);
    // The undo is handed out as an ordinary edit to be played forwards, so a copy needs no history
    // of its own to follow it.
    ASSERT_EQ(ApplyEdit(applied, true, &replica), 1);
    // Goes one cell past each end, to catch a change that strays outside the edit.
    for (uint16_t x = 99; x < 104; x++)
        EXPECT_EQ(ReadEditBlock(x, 100, 100, &replica), ReadEditBlock(x, 100, 100, &ship_)) << x;

    ASSERT_EQ(UndoOwnEdit(&a, &ship_, true, &applied, &skipped), 1);
    // Nothing is skipped this time: the undo dropped B's cell from the entry, so the redo holds
    // only the two cells it may restore.
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(applied.Cells.size(), 2u);
    EXPECT_EQ(ReadEditBlock(100, 100, 100, &ship_).Material, 1);
    EXPECT_EQ(ReadEditBlock(101, 100, 100, &ship_).Material, 2);
    // The entry went in with three cells and now has two, so the history's byte total must have
    // followed the shorter edit.
    EXPECT_EQ(a.Bytes, EditBytes(a.Undo.back()));
    EXPECT_EQ(UndoOwnEdit(&a, &ship_, true, &applied, &skipped), 0); // nothing left to redo
    FreeShip(&replica);
}

} // namespace
