// Building commands: one table of commands (name, argument pattern, what it does, handler) run
// from a line such as "/set Steel HullPlating", for the game's chat line, shiptool edit and later
// a server. A command works on a ship and a player's editing state (selection box, clipboard,
// history); the caller supplies what only it knows (the aimed block and free cell, how to save).
// Every change a command makes is one edit, with its lighting batched when it is large. Region
// commands act on at most CommandCellLimit cells.
//
// Placements by hand (/place, /remove, and /paste) are mirrored by the ship's mirror planes
// (edit/mirror, set with /mirror), or by the player's own where the context gives them (each
// player on a server); region commands act on their box only.
//
// Arguments: cell coordinates 0..9999 as F9 and shiptool dump print them; command names and
// keywords in any case; materials and components by their names in the language file (any
// case) or as id:N with a catalogue id.
// Depends on core/log, data/materials, data/components, ship/world, ship/put, ship/tables and
// edit/edit, edit/history, edit/clipboard, edit/editor, edit/mirror, edit/blueprints (/bp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit/editor.h"
#include "ship/world.h"

inline constexpr uint64_t CommandCellLimit = 1000000;

// A hand placement or removal at a cell, as /place and /remove make it (the caller's Hand runs
// it with the placement rules and the ship's mirror planes).
struct HandAction {
    bool Place = true;
    Block Held{};                         // the block placed (Rotation 0: the rules orient it)
    float Player[3] = {0.0f, 0.0f, 0.0f}; // the player's ship-relative position
    uint16_t Cell[3] = {0, 0, 0};
    uint16_t Target[3] = {0, 0, 0}; // the block the new one is placed against
    // Whether the player's body fills a cell (no block goes there); null: no player to keep out.
    bool (*CellInPlayer)(const uint16_t cell[3]) = nullptr;
    // The planes to mirror by; null: the ship's own.
    const MirrorPlanes* Planes = nullptr;
};

struct CommandContext {
    Ship* ship = nullptr;
    EditorState* editor = nullptr;
    // The block the player aims at and the free cell in front of it, where the caller has an aim.
    bool HasAimedBlock = false;
    uint16_t AimedBlock[3] = {0, 0, 0};
    bool HasFreeCell = false;
    uint16_t FreeCell[3] = {0, 0, 0};
    // Saves the ship now (1 saved); null where the caller writes the ship itself afterwards.
    int (*Save)(Ship* ship) = nullptr;
    // Runs a hand placement or removal with symmetry (player/mirrorput's HandActionWithSymmetry);
    // 1 when the block itself went in or out, with what the copies did added to *note. Null where
    // the caller has no placement rules: /place and /remove then fail.
    int (*Hand)(const HandAction& action, Ship* ship, std::string* note) = nullptr;
    // The folder of the blueprints (/bp), relative to the working directory.
    std::string BlueprintsFolder = "blueprints";
    // The player's own mirror planes, where they are not the ship's (each player on a server):
    // /mirror lists and sets these, /place, /remove and /paste mirror by them, and the ship's
    // planes and their file beside the save are left alone. Guarded by the editor's mutex. Null:
    // the ship's planes.
    MirrorPlanes* Planes = nullptr;
};

// A command's arguments as its pattern parsed them.
struct CommandArguments {
    int Given = 0;        // words after the command name
    bool HasCell = false; // X Y Z
    uint16_t Cell[3] = {0, 0, 0};
    bool HasNumber = false; // R, N or TURNS
    int64_t Number = 0;
    int MaterialCount = 0; // MATERIAL, MATERIAL2
    uint16_t Materials[2] = {0, 0};
    uint16_t Component = 0; // COMPONENT
    int Axis = -1;          // x|y|z: 0, 1, 2
    std::string Word;       // COMMAND or a keyword
    int Face = 0;           // FACE: 1..6, 0 when not given
    std::vector<std::string> Words; // every word after the name, for a command that reads its own
    std::string Name;       // NAME, as typed
};

struct EditCommand {
    const char* Name;
    // The arguments: X Y Z (coordinates), R, N, TURNS (numbers), FACE (a face code 1..6),
    // MATERIAL, MATERIAL2, COMPONENT,
    // x|y|z (an axis), COMMAND (a command name), lower-case words (keywords); [...] optional at
    // the end; a|b|c one of those keywords; NAME a word kept as typed. The usage line is
    // "/" Name " " Pattern.
    const char* Pattern;
    const char* Summary;
    // 1 done, 0 failed; the answer either way.
    int (*Handler)(const CommandArguments& arguments, CommandContext* context, std::string* answer);
    // The handler reads Words itself; Pattern is then only its usage.
    bool OwnWords = false;
};

// The command table.
const std::vector<EditCommand>& EditCommands();
// The usage line of a command: "usage: /set MATERIAL COMPONENT".
std::string CommandUsage(const EditCommand& command);

// Runs one command line (with or without its leading "/"), holding the editor's mutex. 1 done;
// 0 when the command is unknown, its arguments are bad or it cannot act (nothing changed). The
// answer is one line either way.
int RunCommand(const std::string& line, CommandContext* context, std::string* answer);

// Looks a material or component up by name (any case) or as id:N; 0 when there is none.
uint16_t FindMaterialByName(const std::string& word);
uint16_t FindComponentByName(const std::string& word);
