// The multiplayer messages, their encoding and the one decoder; see protocol.h.
#include "net/protocol.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "ship/tables.h"

namespace {

// Names as a Join carries them, before sanitising.
constexpr size_t RawNameLimit = 64;
// How far outside the ship's cells a position may be.
constexpr float PositionLimit = 20000.0f;

// Builds one message, beginning with its type byte. Numbers are split by shifts, low byte first,
// so the layout does not depend on the machine: 0x1234 goes out as 34 12. Reader must take the
// fields back in the same order and widths.
class Writer {
  public:
    explicit Writer(MessageType type) { bytes_.push_back(static_cast<uint8_t>(type)); }
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v & 0xFF));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v & 0xFFFF));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void F32(float v) {
        // Copies the bit pattern, so the float arrives exactly as it was, with no rounding through
        // text or integers.
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void Raw(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    // A string with an 8-bit or 16-bit length, cut to the limit its decoder accepts.
    void Str8(const std::string& s, size_t limit) {
        // Length and bytes both come from the cut size, so they agree. The limit must fit the
        // length field: at most 255 here and 65535 in Str16.
        const size_t n = std::min(s.size(), limit);
        U8(static_cast<uint8_t>(n));
        Raw(reinterpret_cast<const uint8_t*>(s.data()), n);
    }
    void Str16(const std::string& s, size_t limit) {
        const size_t n = std::min(s.size(), limit);
        U16(static_cast<uint16_t>(n));
        Raw(reinterpret_cast<const uint8_t*>(s.data()), n);
    }
    void Cell(const uint16_t c[3]) {
        for (int a = 0; a < 3; a++)
            U16(c[a]);
    }
    // Leaves out the player's id: a client's State message has none, and the Players message
    // writes it in front of each state.
    void State(const PlayerState& s) {
        for (float p : s.Position)
            F32(p);
        F32(s.Yaw);
        F32(s.Pitch);
        U16(s.Material);
        U16(s.Component);
    }
    // Moves the buffer out, so it has to be the last call on a Writer.
    std::vector<uint8_t> Take() { return std::move(bytes_); }

  private:
    std::vector<uint8_t> bytes_;
};

// Reads fields off a packet; every read checks the bytes left first, and the first failure
// sticks with its reason.
class Reader {
  public:
    // Keeps a pointer into the caller's bytes and copies nothing, so the packet must outlive the
    // Reader.
    Reader(const uint8_t* p, size_t n) : p_(p), left_(n) {}
    bool Ok() const { return error_.empty(); }
    const std::string& ErrorText() const { return error_; }
    // The first reason is kept because later failures are often just results of it. An empty
    // error_ means no failure, so a reason must never be empty.
    void Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
    }
    // Also false after any earlier failure. From then on reads return zero and the cursor stays
    // put, which lets DecodeMessage read all fields in a row and check once at the end.
    bool Need(size_t n) {
        if (left_ >= n && Ok()) return true;
        Fail("message cut short");
        return false;
    }
    uint8_t U8() {
        if (!Need(1)) return 0;
        left_--;
        return *p_++;
    }
    uint16_t U16() {
        if (!Need(2)) return 0;
        const uint16_t v = static_cast<uint16_t>(p_[0] | p_[1] << 8);
        p_ += 2;
        left_ -= 2;
        return v;
    }
    uint32_t U32() {
        // The low half is read in a statement of its own, because C++ does not fix the order of
        // two reads inside one expression.
        const uint32_t low = U16();
        return low | static_cast<uint32_t>(U16()) << 16;
    }
    float F32(float limit) {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // The finite test is needed beside the limit, since a NaN compares false with everything
        // and would pass. The limit itself is accepted: with 100, a value of -100 passes and 100.5
        // fails.
        if (!std::isfinite(v) || std::fabs(v) > limit) {
            Fail("number out of range");
            return 0;
        }
        return v;
    }
    // The length is checked against the limit and then the bytes left, before any are copied.
    std::string Text(size_t n, size_t limit) {
        if (n > limit) {
            Fail("text too long");
            return {};
        }
        if (!Need(n)) return {};
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        left_ -= n;
        // Refuses tabs, line breaks and other ASCII control bytes. Bytes from 0x80 up pass, so
        // UTF-8 text gets through, though its validity is not checked.
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7F) Fail("control byte in text");
        return s;
    }
    std::string Str8(size_t limit) { return Text(U8(), limit); }
    std::string Str16(size_t limit) { return Text(U16(), limit); }
    void Cell(uint16_t c[3]) {
        for (int a = 0; a < 3; a++) {
            c[a] = U16();
            if (c[a] >= ShipCellLimit) Fail("cell outside the ship");
        }
    }
    void State(PlayerState* s) {
        for (float& p : s->Position)
            p = F32(PositionLimit);
        s->Yaw = F32(100.0f);
        s->Pitch = F32(100.0f);
        s->Material = U16();
        s->Component = U16();
    }
    const uint8_t* Here() const { return p_; }
    size_t Left() const { return left_; }
    void Skip(size_t n) {
        if (!Need(n)) return;
        p_ += n;
        left_ -= n;
    }
    // A message must be used up exactly. If something failed earlier, that reason stays.
    void End() {
        if (left_ != 0) Fail("bytes after the message");
    }

  private:
    const uint8_t* p_;
    size_t left_;
    std::string error_;
};

// A clipboard's blocks as they are deflated: column after column (every DX, every DY, every DZ,
// every material, every component, every rotation, every spin), which deflates far better than
// block after block.
std::vector<uint8_t> ClipboardColumns(const Clipboard& clipboard) {
    // Five columns of two bytes and two of one byte make 12 bytes a block, which
    // ClipboardCellBytes has to match. ClipboardFromColumns relies on the same column order.
    const size_t n = clipboard.Cells.size();
    std::vector<uint8_t> raw(n * ClipboardCellBytes);
    uint8_t* p = raw.data();
    // Captures the cursor by reference, so the one-byte columns further down carry on where the
    // two-byte ones end.
    auto u16 = [&p](uint16_t v) {
        *p++ = static_cast<uint8_t>(v & 0xFF);
        *p++ = static_cast<uint8_t>(v >> 8);
    };
    // Negative offsets go as their 16-bit pattern and are cast back on reading: -1 travels as
    // 65535.
    for (const ClipboardCell& c : clipboard.Cells)
        u16(static_cast<uint16_t>(c.DX));
    for (const ClipboardCell& c : clipboard.Cells)
        u16(static_cast<uint16_t>(c.DY));
    for (const ClipboardCell& c : clipboard.Cells)
        u16(static_cast<uint16_t>(c.DZ));
    for (const ClipboardCell& c : clipboard.Cells)
        u16(c.Block.Material);
    for (const ClipboardCell& c : clipboard.Cells)
        u16(c.Block.Component);
    for (const ClipboardCell& c : clipboard.Cells)
        *p++ = c.Block.Rotation;
    for (const ClipboardCell& c : clipboard.Cells)
        *p++ = c.Block.Spin;
    return raw;
}

// The blocks of n columns (as ClipboardColumns writes them) into clipboard; false with the reason
// when a block is out of range, two share an offset or their box is too large.
bool ClipboardFromColumns(const std::vector<uint8_t>& raw, size_t n, Clipboard* clipboard, std::string* why) {
    // Expects raw to hold exactly n * ClipboardCellBytes bytes, which InflateExactly has ensured;
    // the indexes below are not checked again.
    const uint8_t* p = raw.data();
    auto u16 = [&raw](size_t at) { return static_cast<uint16_t>(raw[at] | raw[at + 1] << 8); };
    clipboard->Cells.resize(n);
    int low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    std::vector<uint64_t> keys(n);
    for (size_t i = 0; i < n; i++) {
        ClipboardCell& c = clipboard->Cells[i];
        int16_t* d[3] = {&c.DX, &c.DY, &c.DZ};
        // Column a begins after a * n two-byte values. With 3 blocks, DY of block 1 is value 1 * 3
        // + 1 = 4 and so starts at byte 8.
        for (int a = 0; a < 3; a++) {
            *d[a] = static_cast<int16_t>(u16((a * n + i) * 2));
            // An offset no copy inside the ship can have.
            if (*d[a] <= -static_cast<int>(ShipCellLimit) || *d[a] >= static_cast<int>(ShipCellLimit))
                return *why = "clipboard offset outside the ship", false;
            // The first block sets both bounds. Starting from the zeros instead would stretch the
            // box to the origin even when no block is near it.
            low[a] = i == 0 ? *d[a] : std::min(low[a], static_cast<int>(*d[a]));
            high[a] = i == 0 ? *d[a] : std::max(high[a], static_cast<int>(*d[a]));
        }
        c.Block.Material = u16((3 * n + i) * 2);
        c.Block.Component = u16((4 * n + i) * 2);
        // The one-byte columns follow five two-byte ones, hence 10 * n. With 3 blocks, rotations
        // are bytes 30 to 32 and spins 33 to 35.
        c.Block.Rotation = p[10 * n + i];
        c.Block.Spin = p[11 * n + i];
        // Not sent, since a block listed in a clipboard is present by definition.
        c.Block.Present = 1;
        if (c.Block.Rotation > 7 || c.Block.Spin > 3) return *why = "clipboard block out of range", false;
        // Packs the three offsets into one 48-bit key, so equal keys mean equal offsets. The inner
        // casts to 16 bits stop the sign of a negative offset from spilling into its neighbours'
        // bits.
        keys[i] = static_cast<uint64_t>(static_cast<uint16_t>(c.DX)) << 32 |
                  static_cast<uint64_t>(static_cast<uint16_t>(c.DY)) << 16 | static_cast<uint16_t>(c.DZ);
    }
    // Counts the cells of the bounding box, both ends included: offsets -2 to 3 span 6. Few blocks
    // far apart can still span a huge box, so the limit on the block count does not cover this. 64
    // bits keep the product of the three sides from overflowing.
    uint64_t volume = 1;
    for (int a = 0; a < 3; a++)
        volume *= static_cast<uint64_t>(n ? high[a] - low[a] + 1 : 0);
    if (n && volume > ClipboardCellLimit)
        return *why = "clipboard box of more than " + std::to_string(ClipboardCellLimit) + " cells", false;
    // Sorting brings equal keys next to each other, so one pass finds duplicates without comparing
    // every pair.
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
        return *why = "two clipboard blocks at one offset", false;
    return true;
}

// The deflated columns of a clipboard; empty when it holds too many blocks or deflates to more
// than the limit.
std::vector<uint8_t> PackClipboard(const Clipboard& clipboard) {
    // An empty result can stand for failure because even a clipboard without blocks deflates to a
    // few bytes of zlib header and checksum.
    if (clipboard.Cells.size() > ClipboardCellLimit) return {};
    const std::vector<uint8_t> raw = ClipboardColumns(clipboard);
    // compressBound gives the worst-case size, so the buffer is large enough even for data that
    // does not shrink. The real limit is tested on the result.
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK ||
        packedSize > ClipboardBytesLimit)
        return {};
    packed.resize(packedSize);
    return packed;
}

// The clipboard's body: u8 flag (0 no copy made, 1 filled, 2 withheld), u32 blocks, u32 deflated
// bytes, the bytes. A clipboard too large to go is sent withheld, with no blocks.
void WriteClipboard(const Clipboard& clipboard, bool withheld, std::vector<uint8_t>* out) {
    Clipboard none;
    std::vector<uint8_t> packed = withheld ? std::vector<uint8_t>{} : PackClipboard(clipboard);
    // Joins both ways to end up withheld: the caller asked for it, or packing failed. The body
    // then carries a valid stream of zero blocks, so the reader needs no special case.
    if (packed.empty()) {
        withheld = true;
        packed = PackClipboard(none);
    }
    const Clipboard& sent = withheld ? none : clipboard;
    out->push_back(withheld ? 2 : sent.Filled ? 1 : 0);
    const uint32_t count = static_cast<uint32_t>(sent.Cells.size());
    const uint32_t size = static_cast<uint32_t>(packed.size());
    // Low byte first, as Writer does it, because this body is built outside a Writer and added
    // raw.
    for (uint32_t v : {count, size})
        for (int k = 0; k < 4; k++)
            out->push_back(static_cast<uint8_t>(v >> (8 * k)));
    out->insert(out->end(), packed.begin(), packed.end());
}

// Inflates exactly want bytes from packed; false when the stream is broken, shorter or longer.
bool InflateExactly(const uint8_t* packed, size_t size, size_t want, std::vector<uint8_t>* raw) {
    raw->assign(want, 0);
    z_stream z{};
    // After this succeeds, every path must reach inflateEnd, so the verdict is kept in whole
    // instead of returning early.
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(packed);
    z.avail_in = static_cast<uInt>(size);
    // One spare byte, so that a stream holding more than want bytes is seen.
    std::vector<uint8_t> spare(1);
    z.next_out = raw->data();
    z.avail_out = static_cast<uInt>(want);
    int result = inflate(&z, Z_FINISH);
    // A full output with no end reported has two causes: the stream's closing bytes are still
    // unread, or there is more data. The second call tells them apart, as data lands in the spare
    // byte. It also covers want == 0, where the empty vector may give inflate a null output
    // pointer.
    if (result != Z_STREAM_END && z.avail_out == 0) {
        z.next_out = spare.data();
        z.avail_out = 1;
        result = inflate(&z, Z_FINISH);
        if (z.avail_out == 0) result = Z_DATA_ERROR;
    }
    // The length must match exactly, and no input may be left over after the stream's end.
    const bool whole = result == Z_STREAM_END && z.total_out == want && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

// A clipboard as WriteClipboard writes it: every count checked before anything is inflated.
void ReadClipboard(Reader* r, Clipboard* out, bool* withheld, bool fromServer) {
    // The three header fields are read first and checked once, as a short message makes them zero.
    const uint8_t filled = r->U8();
    const uint32_t n = r->U32();
    const uint32_t size = r->U32();
    if (!r->Ok()) return;
    // Flag 2, withheld, is accepted from a server alone, and only a filled clipboard may list
    // blocks.
    if (filled > (fromServer ? 2 : 1) || (filled != 1 && n != 0)) return r->Fail("clipboard flag out of range");
    *withheld = filled == 2;
    // Comes before the multiplication below, so the buffer allocated for inflating is bounded by
    // the limit and not by whatever number was sent.
    if (n > ClipboardCellLimit)
        return r->Fail("clipboard of more than " + std::to_string(ClipboardCellLimit) + " blocks");
    if (size == 0 || size > ClipboardBytesLimit) return r->Fail("clipboard bytes of a wrong size");
    // The clipboard is the last thing in its message, so the deflated size must equal the bytes
    // left.
    if (size != r->Left()) return r->Fail(size > r->Left() ? "message cut short" : "bytes after the message");
    std::vector<uint8_t> raw;
    if (!InflateExactly(r->Here(), size, n * ClipboardCellBytes, &raw)) return r->Fail("clipboard bytes do not inflate");
    // Here and Left do not move the cursor. Without the skip, End would report the body as extra
    // bytes.
    r->Skip(size);
    // Filled separately, so a clipboard that fails partway never reaches out.
    Clipboard read;
    read.Filled = filled == 1;
    std::string why;
    if (!ClipboardFromColumns(raw, n, &read, &why)) return r->Fail(why);
    *out = std::move(read);
}

// The two directions use separate ranges, 1 to 9 here and 64 to 75 for the server, so a message
// sent the wrong way is refused by its type alone.
bool IsClientType(MessageType t) {
    return static_cast<uint8_t>(t) >= 1 && static_cast<uint8_t>(t) <= 9;
}
bool IsServerType(MessageType t) {
    return static_cast<uint8_t>(t) >= 64 && static_cast<uint8_t>(t) <= 75;
}

} // namespace

// Field order and widths here must match DecodeMessage case by case; a change to one needs the
// same change in the other. Overlong strings are cut without an error.
std::vector<uint8_t> EncodeMessage(const Message& m) {
    Writer w(m.Type);
    switch (m.Type) {
    case MessageType::Join:
        w.U16(m.Version);
        w.Str8(m.Name, RawNameLimit);
        w.Str16(m.Password, PasswordLimit);
        break;
    case MessageType::Place:
        w.U16(m.Held.Material);
        w.U16(m.Held.Component);
        w.U8(m.Held.Rotation);
        w.U8(m.Held.Spin);
        w.Cell(m.Cell);
        w.Cell(m.Target);
        for (float p : m.Position)
            w.F32(p);
        break;
    case MessageType::Remove:
        w.Cell(m.Cell);
        break;
    case MessageType::Command:
    case MessageType::Answer:
        w.U32(m.Serial);
        w.Str16(m.Text, TextLimit);
        break;
    case MessageType::Chat:
        w.Str16(m.Text, TextLimit);
        break;
    case MessageType::Undo:
    case MessageType::Redo:
        break;
    case MessageType::State:
        w.State(m.State);
        break;
    case MessageType::Welcome:
        w.U16(m.Version);
        w.U32(m.Id);
        w.Str8(m.Name, NameLimit);
        w.U32(m.Total);
        break;
    case MessageType::Refused:
        w.U8(static_cast<uint8_t>(m.Reason));
        w.U16(m.Version);
        break;
    case MessageType::ShipPiece:
        w.U32(m.Offset);
        // The piece size is written as it is. DecodeMessage refuses 0 and anything above
        // PieceLimit, so the sender has to split the stream to fit.
        w.U32(static_cast<uint32_t>(m.Bytes.size()));
        w.Raw(m.Bytes.data(), m.Bytes.size());
        break;
    case MessageType::ShipDone:
        w.U32(m.Total);
        w.U32(m.Sequence);
        break;
    case MessageType::EditApplied: {
        w.U32(m.Sequence);
        w.U32(m.Id);
        // Carries no length of its own. The edit runs to the end of the message, so nothing can be
        // added after it.
        const std::vector<uint8_t> edit = EncodeEdit(m.Change);
        w.Raw(edit.data(), edit.size());
        break;
    }
    case MessageType::Players:
        // The count has one byte and is capped. The loop stops at the same cap, so count and
        // entries agree and further states are left out.
        w.U8(static_cast<uint8_t>(std::min(m.States.size(), StatesLimit)));
        for (size_t i = 0; i < m.States.size() && i < StatesLimit; i++) {
            w.U32(m.States[i].Id);
            w.State(m.States[i]);
        }
        break;
    case MessageType::PlayerJoined:
        w.U32(m.Id);
        w.Str8(m.Name, NameLimit);
        break;
    case MessageType::PlayerLeft:
        w.U32(m.Id);
        break;
    case MessageType::ChatLine:
        w.U32(m.Id);
        w.Str16(m.Text, TextLimit);
        break;
    case MessageType::Mirror:
        for (const MirrorPlane& plane : m.Planes.Axis) {
            // 0 is no plane, 1 an odd one, 2 an even one. An inactive plane sends coordinate 0
            // whatever it holds, because the decoder refuses any other.
            w.U8(plane.Active ? (plane.Even ? 2 : 1) : 0);
            w.U16(plane.Active ? plane.Coord : 0);
        }
        break;
    case MessageType::SetClipboard:
    case MessageType::Clipboard: {
        std::vector<uint8_t> body;
        // The withheld mark is honoured only in the server's message; for SetClipboard it is
        // ignored.
        WriteClipboard(m.Copied, m.Type == MessageType::Clipboard && m.CopiedWithheld, &body);
        w.Raw(body.data(), body.size());
        break;
    }
    }
    return w.Take();
}

// Decodes into a local message and moves it to out at the very end, so out is untouched on
// refusal. error may be null when the reason is not wanted.
int DecodeMessage(const uint8_t* bytes, size_t size, bool fromServer, Message* out, std::string* error) {
    auto refuse = [error](const std::string& why) {
        if (error) *error = why;
        return 0;
    };
    // Must come first, as the type is read from byte 0.
    if (size == 0) return refuse("empty message");
    const auto type = static_cast<MessageType>(bytes[0]);
    // The limit depends on type and direction, and is applied before any field is read.
    if (size > MessageSizeLimit(type, fromServer)) return refuse("message too long");
    if (fromServer ? !IsServerType(type) : !IsClientType(type))
        return refuse("unknown message type " + std::to_string(bytes[0]));
    Message m;
    m.Type = type;
    Reader r(bytes + 1, size - 1);
    switch (type) {
    case MessageType::Join:
        m.Version = r.U16();
        m.Name = r.Str8(RawNameLimit);
        m.Password = r.Str16(PasswordLimit);
        break;
    case MessageType::Place:
        m.Held.Material = r.U16();
        m.Held.Component = r.U16();
        m.Held.Rotation = r.U8();
        m.Held.Spin = r.U8();
        // Fail does not leave the function. The remaining reads return zeros, and the check after
        // the switch refuses the message.
        if (m.Held.Rotation > 6 || m.Held.Spin > 3) r.Fail("held block out of range");
        r.Cell(m.Cell);
        r.Cell(m.Target);
        for (float& p : m.Position)
            p = r.F32(PositionLimit);
        break;
    case MessageType::Remove:
        r.Cell(m.Cell);
        break;
    case MessageType::Command:
    case MessageType::Answer:
        m.Serial = r.U32();
        m.Text = r.Str16(TextLimit);
        break;
    case MessageType::Chat:
        m.Text = r.Str16(TextLimit);
        break;
    case MessageType::Undo:
    case MessageType::Redo:
        break;
    case MessageType::State:
        r.State(&m.State);
        break;
    case MessageType::Welcome:
        m.Version = r.U16();
        m.Id = r.U32();
        m.Name = r.Str8(NameLimit);
        m.Total = r.U32();
        break;
    case MessageType::Refused: {
        const uint8_t reason = r.U8();
        // The range test is what makes the cast below give a known reason; a value outside it
        // fails the message.
        if (reason < 1 || reason > 3) r.Fail("unknown refusal");
        m.Reason = static_cast<RefuseReason>(reason);
        m.Version = r.U16();
        break;
    }
    case MessageType::ShipPiece: {
        m.Offset = r.U32();
        const uint32_t n = r.U32();
        if (n == 0 || n > PieceLimit) r.Fail("ship piece of a wrong size");
        // The bytes left are checked before the range is formed, so a false length can neither
        // read past the packet nor cause a large allocation.
        if (r.Ok() && r.Need(n)) {
            m.Bytes.assign(r.Here(), r.Here() + n);
            r.Skip(n);
        }
        break;
    }
    case MessageType::ShipDone:
        m.Total = r.U32();
        m.Sequence = r.U32();
        break;
    case MessageType::EditApplied:
        m.Sequence = r.U32();
        m.Id = r.U32();
        if (r.Ok()) {
            if (!DecodeEdit(r.Here(), r.Left(), &m.Change)) r.Fail("malformed edit");
            // DecodeEdit works on the bytes directly and leaves the cursor alone, so the rest is
            // skipped here for End to pass.
            r.Skip(r.Left());
        }
        break;
    case MessageType::Players: {
        const size_t n = r.U8();
        if (n > StatesLimit) r.Fail("too many player states");
        // Stops at the first failure, so a count larger than the data does not add a run of zeroed
        // states.
        for (size_t i = 0; i < n && r.Ok(); i++) {
            PlayerState s;
            s.Id = r.U32();
            r.State(&s);
            m.States.push_back(s);
        }
        break;
    }
    case MessageType::PlayerJoined:
        m.Id = r.U32();
        m.Name = r.Str8(NameLimit);
        break;
    case MessageType::PlayerLeft:
        m.Id = r.U32();
        break;
    case MessageType::ChatLine:
        m.Id = r.U32();
        m.Text = r.Str16(TextLimit);
        break;
    case MessageType::Mirror:
        for (MirrorPlane& plane : m.Planes.Axis) {
            const uint8_t kind = r.U8();
            const uint16_t coord = r.U16();
            // An odd plane lies through a cell of the ship, an even one between two of them.
            if (kind > 2 || (kind == 0 && coord != 0) || coord > ShipCellLimit - (kind == 2 ? 2 : 1))
                r.Fail("mirror plane out of range");
            // Kind 0 leaves the plane as the message's default made it.
            if (kind != 0) plane = MirrorPlane{true, kind == 2, coord};
        }
        break;
    case MessageType::SetClipboard:
    case MessageType::Clipboard:
        ReadClipboard(&r, &m.Copied, &m.CopiedWithheld, fromServer);
        break;
    }
    // Shared by every type: bytes left over refuse a message even if all its fields were good.
    r.End();
    if (!r.Ok()) return refuse(r.ErrorText());
    *out = std::move(m);
    return 1;
}

// Checks the ids against the catalogues, which DecodeMessage does not do. A clipboard without
// blocks passes.
bool ClipboardBlocksDescribed(const Clipboard& clipboard) {
    return std::all_of(clipboard.Cells.begin(), clipboard.Cells.end(), [](const ClipboardCell& c) {
        return MaterialDescribed(c.Block.Material) && ComponentDescribed(c.Block.Component);
    });
}

size_t MessageSizeLimit(MessageType type, bool fromServer) {
    if (fromServer) return ServerMessageLimit;
    return type == MessageType::SetClipboard ? ClipboardMessageLimit : ClientMessageLimit;
}

// Reads the version without decoding the rest, so it can be had even from a Join whose other
// fields do not decode. That works only while the version stays the first field. 0 means the bytes
// are no Join or are too short.
uint16_t PeekJoinVersion(const uint8_t* bytes, size_t size) {
    if (size < 3 || bytes[0] != static_cast<uint8_t>(MessageType::Join)) return 0;
    return static_cast<uint16_t>(bytes[1] | bytes[2] << 8);
}

// Keeps printable ASCII except quotes and backslashes, and turns each run of spaces or tabs into
// one space. Two spaces, Al, two spaces, "Bob" in quotes and a final space become: Al Bob.
std::string SanitizeName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        const bool printable = c > 0x20 && c < 0x7F && c != '"' && c != '\\';
        if (printable) {
            out.push_back(static_cast<char>(c));
        } else if ((c == ' ' || c == '\t') && !out.empty() && out.back() != ' ') {
            out.push_back(' ');
        }
        if (out.size() >= NameLimit) break;
    }
    // Runs after the length cut too, since the cut can leave a space at the end.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out.empty() ? "Player" : out;
}

// Names that differ only in case count as the same. With "Bob" and "bob 2" taken, "BOB" becomes
// "BOB 3". The search ends because each number gives a new candidate and taken is finite.
std::string UniqueName(const std::string& name, const std::vector<std::string>& taken) {
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    auto used = [&](const std::string& candidate) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const std::string& t) { return lower(t) == lower(candidate); });
    };
    if (!used(name)) return name;
    for (int n = 2;; n++) {
        const std::string suffix = " " + std::to_string(n);
        // The name is shortened to make room for the suffix, so the result stays within NameLimit
        // even for a name of full length.
        const std::string candidate = name.substr(0, NameLimit - suffix.size()) + suffix;
        if (!used(candidate)) return candidate;
    }
}

// Goes through the longer string to its end without an early exit, so the time taken does not show
// where the first difference lies. It still grows with the longer length.
bool ConstantTimeEqual(const std::string& a, const std::string& b) {
    const size_t n = std::max(a.size(), b.size());
    // A length difference is recorded up front because the shorter string is padded with zeros
    // below; without it, a string and the same one with a zero byte added would compare equal.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < n; i++) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

// Removes the line ends an editor leaves at the end of a file. Spaces are kept, as they may belong
// to the password: "abc " with a line break stays "abc ".
std::string PasswordFromFileText(const std::string& text) {
    std::string password = text;
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
        password.pop_back();
    return password;
}

// The versions are used for a mismatch alone. The last return covers a value outside the three
// reasons.
std::string DescribeRefusal(RefuseReason reason, uint16_t serverVersion, uint16_t gameVersion) {
    switch (reason) {
    case RefuseReason::WrongPassword:
        return "Wrong password";
    case RefuseReason::ServerFull:
        return "Server full";
    case RefuseReason::VersionMismatch:
        return "Version mismatch: server " + std::to_string(serverVersion) + ", game " +
               std::to_string(gameVersion);
    }
    return "Refused";
}

// Two allowances, messages and bytes, refill with time up to a burst, and a message must fit both.
// With 10 messages a second and 2 burst seconds, 20 may come at once and then 10 each second.
bool FloodAllows(FloodMeter* meter, double now, size_t size, const FloodLimits& limits) {
    const double messageBurst = limits.MessagesPerSecond * limits.BurstSeconds;
    const double byteBurst = limits.BytesPerSecond * limits.BurstSeconds;
    // A negative Last marks a meter not used yet, which starts with full allowances.
    if (meter->Last < 0) {
        meter->Messages = messageBurst;
        meter->Bytes = byteBurst;
    }
    // Time that seems to run backwards counts as none, so it cannot take allowance away.
    const double elapsed = meter->Last < 0 ? 0 : std::max(0.0, now - meter->Last);
    meter->Last = now;
    meter->Messages = std::min(messageBurst, meter->Messages + elapsed * limits.MessagesPerSecond);
    meter->Bytes = std::min(byteBurst, meter->Bytes + elapsed * limits.BytesPerSecond);
    // Caps the charge for one message. A message costing more than the whole byte burst could
    // never pass, however long the sender waited.
    const double bytes = static_cast<double>(std::min(size, limits.MessageBytes));
    // A refused message costs nothing, but the time since the last one has already been credited
    // above, so waiting always helps.
    if (meter->Messages < 1 || meter->Bytes < bytes) return false;
    meter->Messages -= 1;
    meter->Bytes -= bytes;
    return true;
}
