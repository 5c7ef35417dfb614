// Building commands; see commands.h.
#include "edit/commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <sstream>

#include "core/log.h"
#include "data/components.h"
#include "data/materials.h"
#include "edit/blueprints.h"
#include "edit/mirror.h"
#include "ship/put.h"
#include "ship/tables.h"

namespace {

// Lower-cases byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF, and a char outside ASCII can be negative.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A null name matches nothing, so entries whose display name has not been set are passed over
// instead of being dereferenced.
bool SameText(const char* name, const std::string& word) {
    return name && Lower(name) == Lower(word);
}

// A whole decimal integer in [low, high].
bool ParseInteger(const std::string& word, int64_t low, int64_t high, int64_t* out) {
    const char* end = word.data() + word.size();
    // from_chars takes neither leading spaces nor a plus sign, and it stops at the first character
    // that is no digit. The test rest == end below therefore refuses "12a", which would otherwise
    // be read as 12. A number too large for 64 bits comes back as an error, and a minus sign is
    // accepted and then left to the range check.
    auto [rest, error] = std::from_chars(word.data(), end, *out);
    return error == std::errc() && rest == end && !word.empty() && *out >= low && *out <= high;
}

// The id of an "id:N" word; -1 for any other word.
int64_t CatalogueId(const std::string& word) {
    int64_t id;
    // The prefix test has to come first: substr(3) throws on a word shorter than three characters,
    // and the || skips it for those. "ID:12" gives 12, while "id:0", "id:70000" and "id:x" give
    // -1, so the finders go on to treat them as plain names.
    if (Lower(word.substr(0, 3)) != "id:" || !ParseInteger(word.substr(3), 1, 65535, &id)) return -1;
    return id;
}

std::string Plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Capitalised(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string CellText(const uint16_t c[3]) {
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

// Parses a command's words by its pattern; false with the reason.
bool ParseArguments(const EditCommand& command, const std::vector<std::string>& words, CommandArguments* out,
                    std::string* reason) {
    // The pattern is a small language read word by word. Upper-case tokens name the kind of value,
    // lower-case ones stand for themselves, bars separate choices, and a bracket opens a part that
    // may be left out. Each token takes exactly one word of the line, so a value can't contain
    // blanks.
    std::istringstream pattern(command.Pattern);
    std::vector<std::string> tokens;
    for (std::string t; pattern >> t;)
        tokens.push_back(t);
    out->Given = static_cast<int>(words.size()) - 1;
    size_t w = 1;
    int coordinate = 0;
    // The token is a copy because its brackets are stripped in place, which keeps them out of the
    // comparisons and the messages below.
    for (std::string token : tokens) {
        if (token.front() == '[') {
            token.erase(0, 1);
            // The optional part is left out only when no words remain at its opening bracket. Once
            // a word is there, the rest of the part is required: "/pos1 5" against "[X Y Z]"
            // stores 5 as X and then fails with "missing Y".
            if (w >= words.size()) break; // the optional part is left out
        }
        if (!token.empty() && token.back() == ']') token.pop_back();
        if (w >= words.size()) {
            *reason = "missing " + token;
            return false;
        }
        const std::string& word = words[w++];
        int64_t n;
        if (token == "X" || token == "Y" || token == "Z") {
            if (!ParseInteger(word, 0, ShipCellLimit - 1, &n)) {
                *reason = token + " must be a cell coordinate from 0 to 9999";
                return false;
            }
            // Coordinates fill Cell in the order they appear, and HasCell turns true only with the
            // third. Handlers rely on that flag to tell a given cell from an omitted one. A
            // pattern may hold only one X Y Z, since a fourth coordinate would be written past the
            // third element.
            out->Cell[coordinate++] = static_cast<uint16_t>(n);
            out->HasCell = coordinate == 3;
        } else if (token == "R" || token == "N" || token == "TURNS") {
            // R may be 0, which is a ball of a single cell, N starts at 1, and TURNS may be
            // negative to turn the other way. All three end up in the one Number field, so a
            // pattern can use only one of them.
            const int64_t low = token == "R" ? 0 : token == "N" ? 1 : -1000000;
            const int64_t high = token == "R" ? ShipCellLimit : 1000000;
            if (!ParseInteger(word, low, high, &n)) {
                *reason = token + " must be a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high);
                return false;
            }
            out->HasNumber = true;
            out->Number = n;
        } else if (token == "FACE") {
            if (!ParseInteger(word, 1, 6, &n)) {
                *reason = "FACE must be a face code from 1 to 6";
                return false;
            }
            out->Face = static_cast<int>(n);
        } else if (token == "MATERIAL" || token == "MATERIAL2") {
            // Index 0 of the table stands for no material, so the finder's 0 can serve as "not
            // found" without clashing with a real entry.
            const uint16_t m = FindMaterialByName(word);
            if (!m) {
                *reason = "unknown material \"" + word + "\"";
                return false;
            }
            // The slot follows the order of the words, not the token's name: for "/replace A B", A
            // lands in Materials[0] and B in Materials[1], which is how Replace reads them.
            out->Materials[out->MaterialCount++] = m;
        } else if (token == "COMPONENT") {
            const uint16_t c = FindComponentByName(word);
            if (!c) {
                *reason = "unknown component \"" + word + "\"";
                return false;
            }
            out->Component = c;
        } else if (token == "x|y|z") {
            // This token has bars of its own, so it must be tested before the general choice
            // branch below. There it would set Word and leave Axis untouched. The subtraction
            // gives 0 for x, 1 for y and 2 for z.
            const std::string axis = Lower(word);
            if (axis != "x" && axis != "y" && axis != "z") {
                *reason = "the axis is x, y or z";
                return false;
            }
            out->Axis = axis[0] - 'x';
        } else if (token == "COMMAND") {
            out->Word = Lower(word);
        } else if (token == "NAME") {
            // The name keeps its case, unlike command words and choices, which are lowered before
            // they are compared.
            out->Name = word;
        } else if (token.find('|') != std::string::npos) {
            const std::string choice = Lower(word);
            std::istringstream choices(token);
            bool found = false;
            // Whole choices are compared, so "sav" does not match "save". The typed word is
            // lowered but the pattern is not, hence choices in the table must be written in lower
            // case.
            for (std::string c; std::getline(choices, c, '|');)
                found |= c == choice;
            if (!found) {
                *reason = "expected one of " + token;
                return false;
            }
            out->Word = choice;
        } else if (Lower(word) != token) {
            *reason = "expected \"" + token + "\"";
            return false;
        } else {
            out->Word = token;
        }
    }
    // Words left after the last token are an error, not ignored. When the optional part was
    // skipped above, w already equals the number of words and this passes.
    if (w < words.size()) {
        *reason = "too many arguments";
        return false;
    }
    if (coordinate != 0 && coordinate != 3) {
        *reason = "give all three coordinates X Y Z";
        return false;
    }
    return true;
}

// The box of the selection, its cells counted; false with the answer when there is none or it is
// over the cell limit.
struct Box {
    int Low[3], High[3];
    uint64_t Cells;
};

// Every command that works on the box comes through here first, so the corners may be set in any
// order: Low and High are sorted per axis. Both ends are inclusive, so corners at 3 and 7 give 5
// cells on that axis. The box is filled in before the limit is checked and may be used only when
// the result is true.
bool SelectedBox(const CommandContext* context, Box* box, std::string* answer) {
    const SelectionBox& s = context->editor->Box;
    if (!s.Set[0] || !s.Set[1]) {
        *answer = "Nothing selected: set both corners with /pos1 and /pos2 first";
        return false;
    }
    box->Cells = 1;
    for (int a = 0; a < 3; a++) {
        box->Low[a] = std::min(s.Corner[0][a], s.Corner[1][a]);
        box->High[a] = std::max(s.Corner[0][a], s.Corner[1][a]);
        // Counted in 64 bits: with coordinates up to 9999 the box can reach 10000 cubed, or 10^12
        // cells, which a 32-bit product could not hold.
        box->Cells *= static_cast<uint64_t>(box->High[a] - box->Low[a] + 1);
    }
    if (box->Cells > CommandCellLimit) {
        *answer = "The box holds " + std::to_string(box->Cells) + " cells; a command acts on at most " +
                  std::to_string(CommandCellLimit);
        return false;
    }
    return true;
}

// Visits both ends of each axis, with x changing fastest and z slowest. CopyBox stores its cells
// in this order.
template <typename F> void ForEachCell(const Box& box, F&& f) {
    for (int z = box.Low[2]; z <= box.High[2]; z++)
        for (int y = box.Low[1]; y <= box.High[1]; y++)
            for (int x = box.Low[0]; x <= box.High[0]; x++)
                f(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
}

bool OnFace(const Box& box, int x, int y, int z) {
    return x == box.Low[0] || x == box.High[0] || y == box.Low[1] || y == box.High[1] || z == box.Low[2] ||
           z == box.High[2];
}

// Makes a cell hold the block (an absent block empties it); 1 when it changed or already held it.
int Put(const EditBlock& want, uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    // A cell that already holds the wanted block is left alone and counts as success, so filling a
    // box twice does not place the same blocks again.
    if (ReadEditBlock(x, y, z, ship) == want) return 1;
    if (!want.Present) return ShipDelNoNetwork(x, y, z, ship);
    return ShipPutNoNetwork(BlockOfEdit(want), x, y, z, ship);
}

// Runs work as one edit of the history with its lighting batched; the answer says what changed,
// after what work adds to it. work returns 1, or 0 when a placement failed.
template <typename Work> int EditShip(CommandContext* context, std::string* answer, Work&& work) {
    // The body shared by the commands that change the ship. Work must do all its changes inside
    // the call, since only what happens between the begin and end calls is recorded as one edit.
    // It reports through its note, because the answer is overwritten once it returns.
    Ship* ship = context->ship;
    EditRecording recording;
    BeginEditRecording(ship, &recording);
    BeginCellBatch(ship);
    std::string note;
    const int ok = work(&note);
    // The ends mirror the begins: the batch is closed first, while the recording is still open,
    // and then the recording is turned into an Edit.
    EndCellBatch();
    Edit edit = EndEditRecording(&recording);
    // The description has to be built before the push, which moves the edit away and leaves
    // nothing reliable to describe.
    const std::string what = edit.Cells.empty() ? "Nothing changed" : Capitalised(DescribeEdit(edit));
    // The edit is pushed even when work failed. Blocks placed before or after the failing one stay
    // in the ship, and nothing is rolled back here.
    PushEdit(std::move(edit), &context->editor->History);
    *answer = what + note;
    if (!ok) *answer += " (a placement failed; see the log)";
    return ok;
}

// The identity-oriented block of a material and component.
EditBlock PlainBlock(uint16_t material, uint16_t component) {
    return EditBlock{material, component, 2, 1, 1};
}

// Whether a component may be placed as a single block; the answer when not.
bool SingleBlock(uint16_t component, std::string* answer) {
    const Component& c = ComponentsArray[component];
    // Adding variantOffset to a variant's index leads to its base component, and 0 leads to the
    // component itself. Both are checked, so a variant of an object's starting part is refused
    // too. The range test on base guards the table lookup. ComponentStartsObject takes an id, not
    // an index.
    const int base = component + c.variantOffset;
    if (ComponentStartsObject(c.id) || (base >= 1 && base < QuorvaneOptions.ComponentCount &&
                                        ComponentStartsObject(ComponentsArray[base].id))) {
        *answer = "A part of an object of several blocks cannot be set: place objects by hand";
        return false;
    }
    return true;
}

// Command handlers --------------------------------------------------------------------------

int Help(const CommandArguments& a, CommandContext*, std::string* answer) {
    if (a.Word.empty()) {
        std::string list = "Commands:";
        for (const EditCommand& c : EditCommands())
            list += std::string(" /") + c.Name;
        *answer = list + " (/help COMMAND for one)";
        return 1;
    }
    // Accepts "/help /set" as well as "/help set". Word was lowered by the parser, so it can be
    // compared directly with the table's lower-case names.
    const std::string name = a.Word[0] == '/' ? a.Word.substr(1) : a.Word;
    for (const EditCommand& c : EditCommands())
        if (name == c.Name) {
            *answer = CommandUsage(c) + ": " + c.Summary;
            return 1;
        }
    *answer = "Unknown command \"/" + name + "\"; /help lists the commands";
    return 0;
}

// Typed coordinates win over the aimed block. Only this corner changes, and the other keeps its
// earlier value. The cell limit is not applied here, so a box that is too large can be selected
// and measured, and is refused only when a command asks SelectedBox for it.
int Corner(int which, const CommandArguments& a, CommandContext* context, std::string* answer) {
    uint16_t cell[3];
    if (a.HasCell) {
        std::copy(a.Cell, a.Cell + 3, cell);
    } else if (context->HasAimedBlock) {
        std::copy(context->AimedBlock, context->AimedBlock + 3, cell);
    } else {
        *answer = "No block aimed at: give the corner as X Y Z";
        return 0;
    }
    SelectionBox& s = context->editor->Box;
    s.Set[which] = true;
    std::copy(cell, cell + 3, s.Corner[which]);
    *answer = std::string("pos") + static_cast<char>('1' + which) + " " + CellText(cell);
    if (s.Set[0] && s.Set[1]) {
        uint64_t cells = 1;
        int size[3];
        for (int k = 0; k < 3; k++) {
            // The corners are inclusive and in any order, hence the absolute difference plus one:
            // 3 and 7 as well as 7 and 3 give 5.
            size[k] = std::abs(s.Corner[0][k] - s.Corner[1][k]) + 1;
            cells *= static_cast<uint64_t>(size[k]);
        }
        *answer += "; box " + std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " +
                   std::to_string(size[2]) + ", " + Plural(cells, "cell", "cells");
    }
    return 1;
}

int Pos1(const CommandArguments& a, CommandContext* context, std::string* answer) {
    return Corner(0, a, context, answer);
}

int Pos2(const CommandArguments& a, CommandContext* context, std::string* answer) {
    return Corner(1, a, context, answer);
}

int Sel(const CommandArguments&, CommandContext* context, std::string* answer) {
    context->editor->Box = SelectionBox{};
    *answer = "Selection cleared";
    return 1;
}

int Count(const CommandArguments&, CommandContext* context, std::string* answer) {
    Box box;
    if (!SelectedBox(context, &box, answer)) return 0;
    uint64_t blocks = 0;
    // Adds up the results of ShipTest, which relies on them being 0 or 1 for each cell.
    ForEachCell(box, [&](uint16_t x, uint16_t y, uint16_t z) { blocks += ShipTest(x, y, z, context->ship); });
    *answer = Plural(blocks, "block", "blocks") + " in the box of " + Plural(box.Cells, "cell", "cells");
    return 1;
}

int Set(const CommandArguments& a, CommandContext* context, std::string* answer) {
    Box box;
    // Both checks come before EditShip, so a refusal leaves its reason in the answer and pushes
    // nothing onto the history.
    if (!SelectedBox(context, &box, answer) || !SingleBlock(a.Component, answer)) return 0;
    const EditBlock want = PlainBlock(a.Materials[0], a.Component);
    return EditShip(context, answer, [&](std::string*) {
        int ok = 1;
        // The &= does not short-circuit: after a failed placement the remaining cells are still
        // tried, and ok stays 0 to report it.
        ForEachCell(box,
                    [&](uint16_t x, uint16_t y, uint16_t z) { ok &= Put(want, x, y, z, context->ship); });
        return ok;
    });
}

int Replace(const CommandArguments& a, CommandContext* context, std::string* answer) {
    Box box;
    if (!SelectedBox(context, &box, answer)) return 0;
    return EditShip(context, answer, [&](std::string*) {
        int ok = 1;
        ForEachCell(box, [&](uint16_t x, uint16_t y, uint16_t z) {
            // Reads the whole block and changes only its material, so component and orientation
            // survive the replacement. Empty cells and blocks of other materials are left as they
            // are.
            EditBlock b = ReadEditBlock(x, y, z, context->ship);
            if (!b.Present || b.Material != a.Materials[0]) return;
            b.Material = a.Materials[1];
            ok &= Put(b, x, y, z, context->ship);
        });
        return ok;
    });
}

int Clear(const CommandArguments&, CommandContext* context, std::string* answer) {
    Box box;
    if (!SelectedBox(context, &box, answer)) return 0;
    return EditShip(context, answer, [&](std::string*) {
        ForEachCell(box,
                    [&](uint16_t x, uint16_t y, uint16_t z) { ShipDelNoNetwork(x, y, z, context->ship); });
        return 1;
    });
}

int Walls(const CommandArguments& a, CommandContext* context, std::string* answer) {
    Box box;
    if (!SelectedBox(context, &box, answer) || !SingleBlock(a.Component, answer)) return 0;
    const EditBlock want = PlainBlock(a.Materials[0], a.Component);
    return EditShip(context, answer, [&](std::string*) {
        int ok = 1;
        // Walks the whole box and filters by OnFace, leaving inner cells untouched, whether empty
        // or filled. A 3 x 3 x 3 box gets 26 blocks and keeps its centre.
        ForEachCell(box, [&](uint16_t x, uint16_t y, uint16_t z) {
            if (OnFace(box, x, y, z)) ok &= Put(want, x, y, z, context->ship);
        });
        return ok;
    });
}

int Hollow(const CommandArguments&, CommandContext* context, std::string* answer) {
    Box box;
    if (!SelectedBox(context, &box, answer)) return 0;
    return EditShip(context, answer, [&](std::string*) {
        // The complement of Walls: only cells off all six faces are emptied. A box one or two
        // cells thick on some axis has no such cell, so nothing is removed.
        ForEachCell(box, [&](uint16_t x, uint16_t y, uint16_t z) {
            if (!OnFace(box, x, y, z)) ShipDelNoNetwork(x, y, z, context->ship);
        });
        return 1;
    });
}

// Needs only the first corner, as the centre, so SelectedBox and its check of both corners are not
// used. The size limit is therefore applied here by hand, in two steps.
int Sphere(const CommandArguments& a, CommandContext* context, std::string* answer) {
    const SelectionBox& s = context->editor->Box;
    if (!s.Set[0]) {
        *answer = "Nothing selected: set the centre with /pos1 first";
        return 0;
    }
    if (!SingleBlock(a.Component, answer)) return 0;
    const int64_t r = a.Number;
    // A ball of radius r holds about 4.19 r^3 cells: anything near the limit is counted.
    if (4 * r * r * r > static_cast<int64_t>(CommandCellLimit) * 2) {
        *answer = "A ball of radius " + std::to_string(r) + " holds more than " +
                  std::to_string(CommandCellLimit) + " cells; a command acts on at most that";
        return 0;
    }
    const int c[3] = {s.Corner[0][0], s.Corner[0][1], s.Corner[0][2]};
    uint64_t cells = 0;
    for (int64_t dz = -r; dz <= r; dz++)
        for (int64_t dy = -r; dy <= r; dy++)
            for (int64_t dx = -r; dx <= r; dx++)
                cells += dx * dx + dy * dy + dz * dz <= r * r;
    if (cells > CommandCellLimit) {
        *answer = "The ball holds " + std::to_string(cells) + " cells; a command acts on at most " +
                  std::to_string(CommandCellLimit);
        return 0;
    }
    const EditBlock want = PlainBlock(a.Materials[0], a.Component);
    return EditShip(context, answer, [&](std::string* note) {
        int ok = 1;
        uint64_t outside = 0;
        for (int64_t dz = -r; dz <= r; dz++)
            for (int64_t dy = -r; dy <= r; dy++)
                for (int64_t dx = -r; dx <= r; dx++) {
                    if (dx * dx + dy * dy + dz * dz > r * r) continue;
                    const int64_t x = c[0] + dx, y = c[1] + dy, z = c[2] + dz;
                    // The range is checked on the wide values before narrowing. A cast of -1 to
                    // uint16_t would give 65535 instead of showing that the cell lies outside.
                    if (x < 0 || y < 0 || z < 0 || x >= ShipCellLimit || y >= ShipCellLimit ||
                        z >= ShipCellLimit) {
                        outside++;
                        continue;
                    }
                    ok &= Put(want, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                              static_cast<uint16_t>(z), context->ship);
                }
        if (outside) *note = "; " + Plural(outside, "cell lies", "cells lie") + " outside the ship";
        return ok;
    });
}

// Copies the box into the clipboard; the number of blocks copied.
uint64_t CopyBox(const Box& box, CommandContext* context) {
    Clipboard& clip = context->editor->Copied;
    // Offsets are taken from the first corner as it was set, not from the lowest one, so they can
    // be negative: with pos1 at 7 and pos2 at 3 they run from 0 down to -4. Coordinates reach at
    // most 9999, so each difference fits int16_t.
    const uint16_t* origin = context->editor->Box.Corner[0];
    clip.Cells.clear();
    // Set even when the box turns out to hold no blocks; HaveClipboard tests this flag and not the
    // number of cells.
    clip.Filled = true;
    // Goes up at each place in these handlers that changes the clipboard's contents: here, in
    // Rotate, in Flip and after loading a blueprint. A new command that alters Copied has to do
    // the same.
    context->editor->CopiedChanges++;
    ForEachCell(box, [&](uint16_t x, uint16_t y, uint16_t z) {
        const EditBlock b = ReadEditBlock(x, y, z, context->ship);
        if (!b.Present) return;
        clip.Cells.push_back(ClipboardCell{static_cast<int16_t>(x - origin[0]),
                                           static_cast<int16_t>(y - origin[1]),
                                           static_cast<int16_t>(z - origin[2]), b});
    });
    // clear() keeps the old capacity, so this asks for the memory of an earlier, larger copy to be
    // given back.
    clip.Cells.shrink_to_fit();
    return clip.Cells.size();
}

int Copy(const CommandArguments&, CommandContext* context, std::string* answer) {
    Box box;
    if (!SelectedBox(context, &box, answer)) return 0;
    *answer = "Copied " + Plural(CopyBox(box, context), "block", "blocks");
    return 1;
}

int Cut(const CommandArguments&, CommandContext* context, std::string* answer) {
    Box box;
    if (!SelectedBox(context, &box, answer)) return 0;
    // The copy must be made before anything is deleted, both to keep the blocks and because the
    // deletion below walks the clipboard rather than the box.
    const uint64_t copied = CopyBox(box, context);
    return EditShip(context, answer, [&](std::string* note) {
        for (const ClipboardCell& c : context->editor->Copied.Cells) {
            const uint16_t* origin = context->editor->Box.Corner[0];
            // Undoes the subtraction made in CopyBox: with the origin at 7, offset -4 leads back
            // to cell 3. This holds because the first corner has not changed since the copy. Empty
            // cells were never stored and are not visited.
            ShipDelNoNetwork(static_cast<uint16_t>(origin[0] + c.DX), static_cast<uint16_t>(origin[1] + c.DY),
                             static_cast<uint16_t>(origin[2] + c.DZ), context->ship);
        }
        *note = "; " + Plural(copied, "block", "blocks") + " in the clipboard";
        return 1;
    });
}

// The planes the commands mirror by: the player's own where the context has them, else the ship's.
MirrorPlanes PlanesOf(CommandContext* context) {
    return context->Planes ? *context->Planes : ShipMirrorPlanes(context->ship);
}

// Puts the mirrored copies of placed cells under the planes into the cells that are empty; what
// they did is added to the note. 1, or 0 when a placement failed.
int PutMirroredCopies(const std::vector<EditCell>& placed, CommandContext* context, std::string* note) {
    const MirrorPlanes planes = PlanesOf(context);
    // With no active plane there is nothing to copy, and the note stays as it was.
    if (ActiveMirrorPlanes(planes) == 0) return 1;
    uint64_t outside = 0, occupied = 0, copied = 0;
    int ok = 1;
    for (const EditCell& c : MirroredCopies(planes, placed, &outside)) {
        // Tests the ship as it is at this moment, so an image that falls on a placed original, or
        // on a copy made earlier in this loop, counts as occupied. Callers should therefore place
        // all originals first.
        if (ShipTest(c.X, c.Y, c.Z, context->ship)) {
            occupied++;
            continue;
        }
        ok &= Put(c.After, c.X, c.Y, c.Z, context->ship);
        copied++;
    }
    if (copied) *note += "; " + Plural(copied, "mirrored copy", "mirrored copies");
    if (occupied + outside)
        *note += "; " + Plural(occupied + outside, "mirror image", "mirror images") +
                 " skipped (occupied or outside the ship)";
    return ok;
}

bool HaveClipboard(const CommandContext* context, std::string* answer) {
    // A copy of an empty box passes here, and pasting it simply places nothing.
    if (context->editor->Copied.Filled) return true;
    *answer = "The clipboard is empty: /copy or /cut first";
    return false;
}

int Paste(const CommandArguments& a, CommandContext* context, std::string* answer) {
    if (!HaveClipboard(context, answer)) return 0;
    uint16_t origin[3];
    if (a.HasCell) {
        std::copy(a.Cell, a.Cell + 3, origin);
    } else if (context->HasFreeCell) {
        std::copy(context->FreeCell, context->FreeCell + 3, origin);
    } else {
        *answer = "No free cell aimed at: give the origin as X Y Z";
        return 0;
    }
    // The mirrored copies are made inside the same piece of work as the paste, so one undo takes
    // back both.
    return EditShip(context, answer, [&](std::string* note) {
        int ok = 1;
        uint64_t occupied = 0, outside = 0;
        std::vector<EditCell> pasted;
        for (const ClipboardCell& c : context->editor->Copied.Cells) {
            const int x = origin[0] + c.DX, y = origin[1] + c.DY, z = origin[2] + c.DZ;
            // Computed as int, since offsets may be negative: origin 2 with offset -5 gives -3,
            // which is counted as outside instead of wrapping to a far cell.
            if (x < 0 || y < 0 || z < 0 || x >= ShipCellLimit || y >= ShipCellLimit || z >= ShipCellLimit) {
                outside++;
                continue;
            }
            const uint16_t cx = static_cast<uint16_t>(x), cy = static_cast<uint16_t>(y),
                           cz = static_cast<uint16_t>(z);
            if (ShipTest(cx, cy, cz, context->ship)) {
                occupied++;
                continue;
            }
            ok &= Put(c.Block, cx, cy, cz, context->ship);
            // Records the cell with an empty block as its earlier state, which ShipTest has just
            // confirmed, and the pasted block as its later one. PutMirroredCopies works from this
            // list, so skipped cells get no mirror image.
            pasted.push_back(EditCell{cx, cy, cz, EditBlock{}, c.Block});
        }
        if (occupied) *note += "; " + Plural(occupied, "cell", "cells") + " already held a block and kept it";
        if (outside) *note += "; " + Plural(outside, "cell lies", "cells lie") + " outside the ship";
        ok &= PutMirroredCopies(pasted, context, note);
        return ok;
    });
}

int Rotate(const CommandArguments& a, CommandContext* context, std::string* answer) {
    if (!HaveClipboard(context, answer)) return 0;
    const int64_t turns = a.HasNumber ? a.Number : 1;
    // Four quarter turns change nothing, so only the remainder matters, and it keeps its sign: 6
    // becomes 2 and -5 becomes -1. The answer below still names the number of turns that was asked
    // for.
    RotateClipboard(a.Axis, static_cast<int>(turns % 4), &context->editor->Copied);
    context->editor->CopiedChanges++;
    *answer = "Clipboard turned " +
              Plural(static_cast<uint64_t>(std::llabs(turns)), "quarter turn", "quarter turns") +
              (turns < 0 ? " back" : "") + " about " + static_cast<char>('x' + a.Axis);
    return 1;
}

int Flip(const CommandArguments& a, CommandContext* context, std::string* answer) {
    if (!HaveClipboard(context, answer)) return 0;
    FlipClipboard(a.Axis, &context->editor->Copied);
    context->editor->CopiedChanges++;
    *answer = std::string("Clipboard mirrored along ") + static_cast<char>('x' + a.Axis);
    return 1;
}

// Repeats single steps until the wanted number is reached or the stack runs empty, so a huge N
// costs no more than the history holds. Asking for 5 with 2 edits on the stack answers "Undone 2
// edits; nothing more to undo" and counts as success.
int UndoOrRedo(bool undo, const CommandArguments& a, CommandContext* context, std::string* answer) {
    const int64_t wanted = a.HasNumber ? a.Number : 1;
    int64_t done = 0;
    std::string what;
    EditHistory& h = context->editor->History;
    for (; done < wanted; done++) {
        if ((undo ? h.Undo.empty() : h.Redo.empty())) break;
        const int applied = undo ? UndoEdit(&h, context->ship, &what) : RedoEdit(&h, context->ship, &what);
        // Steps already made before the failing one stay made. Only the failure is reported, not
        // how many went before it.
        if (!applied) {
            *answer = std::string(undo ? "Undo" : "Redo") + " failed; see the log";
            return 0;
        }
    }
    if (done == 0) {
        *answer = undo ? "Nothing to undo" : "Nothing to redo";
        return 0;
    }
    // The variable what holds the description from the latest step only, so it is shown for a
    // single step and replaced by a count for several.
    if (done == 1)
        *answer = std::string(undo ? "Undone: " : "Redone: ") + what;
    else
        *answer =
            std::string(undo ? "Undone " : "Redone ") + Plural(static_cast<uint64_t>(done), "edit", "edits");
    if (done < wanted) *answer += std::string("; nothing more to ") + (undo ? "undo" : "redo");
    return 1;
}

int Undo(const CommandArguments& a, CommandContext* context, std::string* answer) {
    return UndoOrRedo(true, a, context, answer);
}

int Redo(const CommandArguments& a, CommandContext* context, std::string* answer) {
    return UndoOrRedo(false, a, context, answer);
}

// The normal of each face code (the reticle's: 1 +z, 2 +y, 3 -z, 4 +x, 5 -y, 6 -x), pointing out
// of the block the face belongs to.
constexpr int FaceNormals[7][3] = {{0, 0, 0}, {0, 0, 1},  {0, 1, 0}, {0, 0, -1},
                                   {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};

// The block a cell would be placed against through a face: the neighbour whose face touches it.
bool FaceNeighbour(const uint16_t cell[3], int face, const Ship* ship, uint16_t out[3]) {
    for (int a = 0; a < 3; a++) {
        // Steps against the normal, because the face belongs to the neighbour and looks towards
        // the cell: for cell 5 5 5 and face 2 (+y) the neighbour is 5 4 5. The signed 64-bit value
        // lets cell 0 minus 1 show up as -1. On false, out may be partly written and must not be
        // used.
        const int64_t c = int64_t{cell[a]} - FaceNormals[face][a];
        if (c < 0 || c >= ShipCellLimit) return false;
        out[a] = static_cast<uint16_t>(c);
    }
    return ShipTest(out[0], out[1], out[2], ship);
}

int RunHand(HandAction& action, CommandContext* context, std::string* answer) {
    if (!context->Hand) {
        *answer = "Hand placement is not available here";
        return 0;
    }
    int done = 0;
    // Hands over the player's planes as a pointer, which is null when the context has none. It is
    // not replaced by the ship's planes here, as PlanesOf would do.
    action.Planes = context->Planes;
    const int ok = EditShip(context, answer, [&](std::string* note) {
        done = context->Hand(action, context->ship, note);
        // Reports success to EditShip whatever the hand returned, so a refused action does not
        // read as a failed placement. The hand's own result is carried out through done and
        // decides what the command returns.
        return 1;
    });
    return ok && done;
}

int Place(const CommandArguments& a, CommandContext* context, std::string* answer) {
    if (ShipTest(a.Cell[0], a.Cell[1], a.Cell[2], context->ship)) {
        *answer = "The cell " + CellText(a.Cell) + " already holds a block";
        return 0;
    }
    int face = a.Face;
    uint16_t target[3];
    // Face 0 means that none was given. A face that was given is binding: if no block lies behind
    // it, the command fails rather than trying another.
    if (face) {
        if (!FaceNeighbour(a.Cell, face, context->ship, target)) {
            *answer = "No block to place against through face " + std::to_string(face);
            return 0;
        }
    } else {
        // Tries the faces in code order, beginning with +z, and stops at the first neighbour that
        // holds a block, since setting face ends the loop. Target then belongs to that face,
        // because a successful call overwrites whatever an earlier one left.
        for (int f = 1; f <= 6 && !face; f++)
            if (FaceNeighbour(a.Cell, f, context->ship, target)) face = f;
        if (!face) {
            *answer = "No block beside " + CellText(a.Cell) + " to place against";
            return 0;
        }
    }
    HandAction action;
    action.Held.Kind = KindIntact;
    action.Held.Material = a.Materials[0];
    action.Held.Component = a.Component;
    // Worked through for cell 10: with a normal of +1 the player is at 10 + 0.5 + 2.5 = 13, and
    // the face touched is at 10. With -1 it is at 8 and the face at 11. On the other two axes the
    // player is level with the cell's centre, at 10.5.
    for (int k = 0; k < 3; k++) {
        action.Cell[k] = a.Cell[k];
        action.Target[k] = target[k];
        // The player stands three cells out from the face, along its normal.
        action.Player[k] =
            static_cast<float>(a.Cell[k]) + 0.5f + 2.5f * static_cast<float>(FaceNormals[face][k]);
    }
    return RunHand(action, context, answer);
}

int Remove(const CommandArguments& a, CommandContext* context, std::string* answer) {
    if (!ShipTest(a.Cell[0], a.Cell[1], a.Cell[2], context->ship)) {
        *answer = "The cell " + CellText(a.Cell) + " holds no block";
        return 0;
    }
    HandAction action;
    action.Place = false;
    std::copy(a.Cell, a.Cell + 3, action.Cell);
    // For a removal, the cell acted on and the target are the same block.
    std::copy(a.Cell, a.Cell + 3, action.Target);
    return RunHand(action, context, answer);
}

int Mirror(const CommandArguments& a, CommandContext* context, std::string* answer) {
    // Works on a local copy that is stored only at the end, so the error returns below leave the
    // planes in force unchanged.
    MirrorPlanes planes = PlanesOf(context);
    const std::vector<std::string>& w = a.Words;
    const std::string usage = "; usage: /mirror [x|y|z COORD [even] | x|y|z off | off]";
    if (w.empty()) {
        *answer = ActiveMirrorPlanes(planes) ? "Mirror planes: " + DescribeMirrorPlanes(planes)
                                             : "No mirror planes";
        return 1;
    }
    std::string done;
    if (w.size() == 1 && w[0] == "off") {
        planes = MirrorPlanes{};
        done = "Every mirror plane removed";
    } else {
        // The length test comes first, so that w[0][0] is read only for a word of one letter. The
        // words were lowered by RunCommand, hence "X" works too.
        if (w[0].size() != 1 || w[0][0] < 'x' || w[0][0] > 'z' || w.size() < 2 || w.size() > 3) {
            *answer = "Give an axis x, y or z and a coordinate, or off" + usage;
            return 0;
        }
        const int axis = w[0][0] - 'x';
        if (w[1] == "off" && w.size() == 2) {
            if (!planes.Axis[axis].Active) {
                *answer = std::string("There is no ") + w[0] + " plane";
                return 0;
            }
            planes.Axis[axis] = MirrorPlane{};
            done = std::string("The ") + w[0] + " plane removed";
        } else {
            // Three words are always read as axis, coordinate and "even", so "/mirror x 5 off" is
            // refused by the next test.
            const bool even = w.size() == 3;
            if (even && w[2] != "even") {
                *answer = "Expected \"even\" after the coordinate" + usage;
                return 0;
            }
            int64_t coord;
            // An even plane lies between COORD and COORD + 1, and both cells must exist: the
            // highest is 9998, against 9999 for a plane through a cell.
            const int64_t high = ShipCellLimit - (even ? 2 : 1);
            if (!ParseInteger(w[1], 0, high, &coord)) {
                *answer = "COORD must be a cell coordinate from 0 to " + std::to_string(high) + usage;
                return 0;
            }
            planes.Axis[axis] = MirrorPlane{true, even, static_cast<uint16_t>(coord)};
            done = std::string("The ") + w[0] + " plane is " +
                   (even ? "between " + std::to_string(coord) + " and " + std::to_string(coord + 1)
                         : "through " + std::to_string(coord));
        }
    }
    int kept = 1;
    // Writes back to the place PlanesOf read from. The player's planes live in the context and are
    // not written to disk here, while the ship's go through SetShipMirrorPlanes, which can fail.
    if (context->Planes)
        *context->Planes = planes;
    else
        kept = SetShipMirrorPlanes(context->ship, planes);
    *answer = done + "; mirror planes: " + DescribeMirrorPlanes(planes);
    if (!kept) *answer += " (they could not be written beside the save; see the log)";
    return 1;
}

int Save(const CommandArguments&, CommandContext* context, std::string* answer) {
    // Without a save callback this is not an error: the command succeeds and says that the ship is
    // written later.
    if (!context->Save) {
        *answer = "The ship is written when the commands are done";
        return 1;
    }
    if (!context->Save(context->ship)) {
        *answer = "Could not save the ship; see the log";
        return 0;
    }
    *answer = "Saved";
    return 1;
}

int Blueprint(const CommandArguments& a, CommandContext* context, std::string* answer) {
    const std::string& folder = context->BlueprintsFolder;
    std::string why, name;
    if (a.Word == "list") {
        // In these returns the assignment binds tighter than the comma, so the answer is set first
        // and the value after the comma is what is returned. An empty folder is a success (1), a
        // superfluous name a failure (0).
        if (!a.Name.empty()) return *answer = "/bp list takes no name", 0;
        const std::vector<ShipFileEntry> blueprints = ListBlueprints(folder);
        if (blueprints.empty()) return *answer = "No blueprints in " + folder + "/", 1;
        *answer = Plural(blueprints.size(), "blueprint", "blueprints") + ":";
        for (const ShipFileEntry& b : blueprints)
            *answer += " " + b.Name;
        return 1;
    }
    if (a.Name.empty()) return *answer = "Give the blueprint's NAME; usage: /bp save|load|delete NAME", 0;
    if (a.Word == "save") {
        // The name is filled in by SaveBlueprint and may differ from the typed one, since it is
        // sanitised. The answer therefore shows name and not a.Name.
        if (!SaveBlueprint(folder, a.Name, context->editor->Copied, &name, &why))
            return *answer = Capitalised(why), 0;
        *answer = "Saved the clipboard as blueprint " + name + " (" +
                  Plural(context->editor->Copied.Cells.size(), "block", "blocks") + ")";
        return 1;
    }
    if (a.Word == "load") {
        if (!LoadBlueprint(folder, a.Name, &context->editor->Copied, &why))
            return *answer = Capitalised(why), 0;
        // Counted only after a successful load, since a failed one leaves the clipboard as it was.
        context->editor->CopiedChanges++;
        int size[3];
        ClipboardSize(context->editor->Copied, size);
        *answer = "Loaded blueprint " + a.Name +
                  " into the clipboard: " + Plural(context->editor->Copied.Cells.size(), "block", "blocks") +
                  ", " + std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " +
                  std::to_string(size[2]) + "; /paste places it";
        return 1;
    }
    std::string where;
    // Reached only for "delete": the pattern admits four words and the other three have returned
    // above. A choice added to the pattern needs its own branch before this point, or it would
    // move the named blueprint to the trash.
    if (!TrashBlueprint(folder, a.Name, &where, &why)) return *answer = Capitalised(why), 0;
    *answer = "Moved blueprint " + a.Name + " to " + where;
    return 1;
}

} // namespace

const std::vector<EditCommand>& EditCommands() {
    // Built once, on the first call, and shared afterwards. Each row gives name, pattern, summary
    // and handler, and the order is the one /help lists. Names must be lower case, because
    // RunCommand compares them with a lowered word. The extra true on "mirror" sets OwnWords: its
    // forms don't fit a pattern, so the handler reads the words itself and the pattern serves only
    // as usage text.
    static const std::vector<EditCommand> table = {
        {"help", "[COMMAND]", "lists the commands, or tells how one is used", Help},
        {"pos1", "[X Y Z]",
         "sets the first corner of the selection box (without coordinates: the aimed block)", Pos1},
        {"pos2", "[X Y Z]",
         "sets the second corner of the selection box (without coordinates: the aimed block)", Pos2},
        {"sel", "clear", "clears the selection", Sel},
        {"count", "", "counts the blocks in the box", Count},
        {"set", "MATERIAL COMPONENT", "fills every cell of the box with that block, unturned", Set},
        {"replace", "MATERIAL MATERIAL2", "changes the material of every block of MATERIAL in the box",
         Replace},
        {"clear", "", "removes every block in the box", Clear},
        {"walls", "MATERIAL COMPONENT", "fills every cell on the box's six faces", Walls},
        {"hollow", "", "removes every block not on the box's six faces", Hollow},
        {"sphere", "R MATERIAL COMPONENT", "fills a ball of radius R around pos1", Sphere},
        {"copy", "", "copies the box's blocks into the clipboard, as offsets from pos1", Copy},
        {"cut", "", "copies the box's blocks into the clipboard and removes them", Cut},
        {"paste", "[X Y Z]",
         "places the clipboard with its origin at X Y Z (default: the aimed free cell); "
         "occupied cells keep their blocks",
         Paste},
        {"rotate", "x|y|z [TURNS]", "turns the clipboard by quarter turns about an axis through its origin",
         Rotate},
        {"flip", "x|y|z", "mirrors the clipboard along an axis", Flip},
        {"undo", "[N]", "undoes the last edit (N times)", Undo},
        {"redo", "[N]", "makes the last undone edit again (N times)", Redo},
        {"save", "", "saves the ship now", Save},
        {"place", "X Y Z MATERIAL COMPONENT [FACE]",
         "places a block as the hand does, against the neighbour whose face FACE (1..6) touches the cell "
         "(default: the first that holds a block); mirrored",
         Place},
        {"remove", "X Y Z", "removes a block as the hand does; mirrored", Remove},
        {"mirror", "[x|y|z COORD [even] | x|y|z off | off]",
         "sets a mirror plane through cell COORD (even: between COORD and COORD + 1), removes one or all, "
         "or lists them",
         Mirror, true},
        {"bp", "save|load|list|delete [NAME]",
         "keeps the clipboard as a blueprint in blueprints/, loads one into the clipboard, lists or deletes "
         "them",
         Blueprint},
    };
    return table;
}

std::string CommandUsage(const EditCommand& command) {
    std::string usage = std::string("usage: /") + command.Name;
    if (command.Pattern[0]) usage += std::string(" ") + command.Pattern;
    return usage;
}

// Takes the line from text to answer: split at blanks, find the row, parse by its pattern, then
// run the handler under the editor's lock. The leading slash is optional and the command's case
// does not matter.
int RunCommand(const std::string& line, CommandContext* context, std::string* answer) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    // Refusing a lone slash here also ensures that name is not empty once its slash has been
    // removed below.
    if (words.empty() || words[0] == "/") {
        *answer = "Type a command after the \"/\"; /help lists them";
        return 0;
    }
    std::string name = Lower(words[0]);
    if (name[0] == '/') name.erase(0, 1);
    for (const EditCommand& command : EditCommands()) {
        if (name != command.Name) continue;
        CommandArguments arguments;
        std::string reason;
        if (command.OwnWords) {
            arguments.Given = static_cast<int>(words.size()) - 1;
            for (size_t w = 1; w < words.size(); w++)
                arguments.Words.push_back(Lower(words[w]));
        } else if (!ParseArguments(command, words, &arguments, &reason)) {
            *answer = Capitalised(reason) + "; " + CommandUsage(command);
            return 0;
        }
        // Checked after parsing, so a mistyped command gets its usage text even without a ship.
        // Handlers can use both pointers without testing them.
        if (!context->ship || !context->editor) {
            *answer = "No ship to work on";
            return 0;
        }
        // Held for the whole handler, including a long fill. std::mutex is not recursive, so a
        // handler must not lock it again or call RunCommand on the same editor.
        std::lock_guard<std::mutex> lock(context->editor->Mutex);
        const int ok = command.Handler(arguments, context, answer);
        // Taken only after the handler has finished and held just while the box is copied, so
        // whoever needs only Shown does not wait for a long command. Keep the order, Mutex and
        // then ShownMutex, to avoid a deadlock. The copy is made after a failed handler too.
        std::lock_guard<std::mutex> shown(context->editor->ShownMutex);
        context->editor->Shown = context->editor->Box;
        return ok;
    }
    *answer = "Unknown command \"/" + name + "\"; /help lists the commands";
    return 0;
}

uint16_t FindMaterialByName(const std::string& word) {
    const int64_t id = CatalogueId(word);
    // MaterialCount is the number of materials plus one, the terminator's index, so i <
    // MaterialCount visits just the real entries: with 3 materials, indices 1 to 3. The result is
    // a table index, not an id, and the first match wins if a name occurs twice.
    for (int i = 1; i < QuorvaneOptions.MaterialCount && MaterialsArray; i++) {
        if (id >= 0 ? MaterialsArray[i].id == id : SameText(MaterialsArray[i].name, word))
            return static_cast<uint16_t>(i);
    }
    return 0;
}

uint16_t FindComponentByName(const std::string& word) {
    const int64_t id = CatalogueId(word);
    uint16_t variant = 0;
    for (int i = 1; i < QuorvaneOptions.ComponentCount && ComponentsArray; i++) {
        // Entries without a description are skipped for ids as well as for names, so they can't be
        // reached by typing "id:N".
        if (!ComponentDescribed(static_cast<uint16_t>(i))) continue;
        const Component& c = ComponentsArray[i];
        if (id >= 0) {
            if (c.id == id) return static_cast<uint16_t>(i);
        } else if (SameText(c.name, word)) {
            // Variants without a name of their own carry their base component's name, so one word
            // can match several entries. The component itself wins wherever it stands: if index 5
            // is a variant and index 8 the base, the result is 8. The first variant is returned
            // only when no base matches, and 0 when nothing does.
            if (c.variantOffset == 0) return static_cast<uint16_t>(i); // the component itself, not a variant
            if (!variant) variant = static_cast<uint16_t>(i);
        }
    }
    return variant;
}
