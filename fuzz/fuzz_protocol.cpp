// Fuzz target for the multiplayer decoder, both sides: the input is decoded as a message from a
// client and as one from the server. Whatever decodes must encode back to bytes that decode to
// the same encoding (the decoder accepts only what the encoder can write), and must have kept its
// fields in range (mirror planes inside the ship, an absent one all zero, a clipboard of at most
// the limit's blocks at offsets inside the ship, none when withheld). Depends on net/protocol.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/protocol.h"

namespace {

void Check(const uint8_t* data, size_t size, bool fromServer) {
    Message m;
    std::string error;
    if (!DecodeMessage(data, size, fromServer, &m, &error)) return;
    if (m.Name.size() > 64 || m.Text.size() > TextLimit || m.Password.size() > PasswordLimit ||
        m.Bytes.size() > PieceLimit || m.States.size() > StatesLimit)
        abort();
    for (int a = 0; a < 3; a++)
        if (m.Cell[a] >= ShipCellLimit || m.Target[a] >= ShipCellLimit) abort();
    for (const MirrorPlane& plane : m.Planes.Axis)
        if (plane.Active ? plane.Coord > ShipCellLimit - (plane.Even ? 2 : 1) : plane.Coord != 0 || plane.Even)
            abort();
    for (const EditCell& c : m.Change.Cells)
        if (c.X >= ShipCellLimit || c.Y >= ShipCellLimit || c.Z >= ShipCellLimit) abort();
    if (m.Copied.Cells.size() > ClipboardCellLimit || (m.CopiedWithheld && !m.Copied.Cells.empty()) ||
        (!m.Copied.Filled && !m.Copied.Cells.empty()))
        abort();
    for (const ClipboardCell& c : m.Copied.Cells)
        for (int d : {c.DX, c.DY, c.DZ})
            if (d <= -static_cast<int>(ShipCellLimit) || d >= static_cast<int>(ShipCellLimit) || !c.Block.Present ||
                c.Block.Rotation > 7 || c.Block.Spin > 3)
                abort();
    const std::vector<uint8_t> again = EncodeMessage(m);
    Message second;
    if (!DecodeMessage(again.data(), again.size(), fromServer, &second, &error)) abort();
    if (EncodeMessage(second) != again) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(data, size, false);
    Check(data, size, true);
    return 0;
}
