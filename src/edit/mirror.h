// Symmetry: up to three mirror planes of a ship, one per axis, each through the centre of a cell
// (odd: that cell's column is its own image) or on the boundary between two cells (even). A cell
// has up to eight images under the active planes (itself among them); an edit's placed cells turn
// into their mirrored copies with each block's orientation mirrored as the 24 orientations allow.
// The planes belong to the ship and are kept in a small text file beside its save
// ("saves/NAME.mirror" beside "saves/NAME.sts"): a missing file means no planes, a broken one no
// planes and a warning. The file holds the line "mirror planes 1", then one line per active
// plane: the axis, the coordinate and "odd" or "even" ("x 120 odd"). On a server the planes are
// each player's own instead (net/server keeps them with the player's editing state), and the
// client's copy of the server's ship holds its player's planes in no file.
// Depends on core/log, ship/world, persistence/tightsave, edit/edit and edit/orientation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "ship/world.h"

inline constexpr int MirrorImageLimit = 8;

// One image of a cell: the cell and the axes mirrored to reach it (bit a: axis a).
struct MirrorImage {
    uint16_t Cell[3];
    uint8_t Axes;
};

// The image of a coordinate in a plane: odd planes map c to 2 Coord - c, even ones to
// 2 Coord + 1 - c (the result may lie outside the ship).
int64_t MirrorCoordinate(const MirrorPlane& plane, int64_t c);
// The image of a position in cells (a cell k spans k to k + 1).
float MirrorPosition(const MirrorPlane& plane, float p);
// The distinct images of a cell under the active planes, the cell itself first (Axes 0), then by
// the mirrored axes' mask; an image equal to one already listed (the cell lies on a plane) is left
// out, and so is one outside the ship, counted in *outside when given. The number of images.
int MirrorImagesOf(const MirrorPlanes& planes, const uint16_t cell[3], MirrorImage out[MirrorImageLimit],
                   int* outside = nullptr);
// The number of active planes.
int ActiveMirrorPlanes(const MirrorPlanes& planes);

// The mirrored copies of an edit's cells for a placement such as a paste: for every cell that
// holds a block after the edit, each of its images but itself, holding the block with its
// orientation mirrored (MirrorOrientationAxes); Before is left empty. An image that is a cell of
// the list or of an earlier copy is left out, and so is one outside the ship (counted in *outside
// when given).
std::vector<EditCell> MirroredCopies(const MirrorPlanes& planes, const std::vector<EditCell>& cells,
                                     uint64_t* outside = nullptr);

// The planes as a short text: "x 120, z 40|41" (an even plane names the cells it lies between),
// or "none".
std::string DescribeMirrorPlanes(const MirrorPlanes& planes);

// The file's text of the planes, and reading it back: 0 with the reason for any line that is not
// the header or a plane, an axis given twice, or a coordinate outside 0..9999 (0..9998 for an
// even plane); *out is then left as it was.
std::string FormatMirrorPlanes(const MirrorPlanes& planes);
int ParseMirrorPlanes(const std::string& text, MirrorPlanes* out, std::string* reason);
// The planes file beside a save: the save's path with ".sts" replaced (or ".mirror" added).
std::string MirrorFileBeside(const std::string& savePath);
// Reads a planes file: no planes when it is missing (*broken false), no planes and a warning when
// it cannot be read or parsed (*broken true).
MirrorPlanes LoadMirrorFile(const std::string& path, bool* broken = nullptr);
// Writes a planes file through a temporary file and a rename; with no planes active the file is
// removed instead. 1 done, 0 with an error.
int SaveMirrorFile(const std::string& path, const MirrorPlanes& planes);

// The ship's planes. The first use binds the ship to the file beside its save in saves/ (by its
// FileName) and reads it; BindShipMirror binds it to the file beside another save path instead
// (shiptool), reading that one, and with writeOnChange false a change is only written by
// SaveShipMirror.
void BindShipMirror(Ship* ship, const std::string& savePath, bool writeOnChange);
MirrorPlanes ShipMirrorPlanes(Ship* ship);
// The planes without binding (none for a ship not yet bound), for the renderer.
MirrorPlanes ShownMirrorPlanes(const Ship* ship);
// Changes the ship's planes and, when the ship writes on change, its file. 1 done; 0 when the file
// could not be written (the planes are changed all the same; the error is logged).
int SetShipMirrorPlanes(Ship* ship, const MirrorPlanes& planes);
// Gives the ship planes kept in no file: the ship is bound to none, so that nothing is read or
// written beside any save. A server's ship shown on a client holds the player's own planes so,
// as the server last told them.
void SetUnfiledMirrorPlanes(Ship* ship, const MirrorPlanes& planes);
// Writes the ship's planes to path (its own file when path is empty). 1 done, 0 failed.
int SaveShipMirror(Ship* ship, const std::string& path = "");
