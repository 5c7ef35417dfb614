// A player's editing state: the selection box, the clipboard and the undo history, with the
// mutex every edit of that player holds (taken before ParseMutex). The game has one for its
// player (PlayerEditor); a server would keep one per player. Also RecordEdit, which makes any
// change of a ship into one edit of the history. Depends on edit/edit, edit/clipboard and
// edit/history.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "edit/clipboard.h"
#include "edit/edit.h"
#include "edit/history.h"

// The two corners of the selection box, each set or not; the box holds both, inclusive.
struct SelectionBox {
    bool Set[2] = {false, false};
    uint16_t Corner[2][3] = {{0, 0, 0}, {0, 0, 0}};
};

struct EditorState {
    std::mutex Mutex;
    SelectionBox Box;
    Clipboard Copied;
    // Counts the changes of Copied made by the commands (copy, cut, rotate, flip, a blueprint
    // loaded) and by whoever sets it, so that one who keeps a copy elsewhere knows when to renew it.
    uint64_t CopiedChanges = 0;
    EditHistory History;
    // A copy of Box for the renderer, which holds ParseMutex and so may not wait for Mutex:
    // written after every command, read under its own mutex, which is taken last.
    std::mutex ShownMutex;
    SelectionBox Shown;
    // While paste mode is on, a copy of the clipboard's cells for its ghost (null otherwise),
    // under ShownMutex as well.
    std::shared_ptr<const std::vector<ClipboardCell>> ShownPaste;
};

// The selection box as the last command left it, for drawing.
SelectionBox ShownSelection(EditorState* editor);
// The clipboard's cells as paste mode last showed them; null while paste mode is off.
std::shared_ptr<const std::vector<ClipboardCell>> ShownPasteCells(EditorState* editor);

// The game's own player.
extern EditorState PlayerEditor;

// Runs work, which changes the ship through the full placement and removal, as one edit of the
// editor's history (nothing is kept when it changed nothing), holding the editor's mutex.
// Returns what work returns.
template <typename Work> auto RecordEdit(EditorState* editor, Ship* ship, Work&& work) {
    std::lock_guard<std::mutex> lock(editor->Mutex);
    EditRecording recording;
    BeginEditRecording(ship, &recording);
    auto result = work();
    PushEdit(EndEditRecording(&recording), &editor->History);
    return result;
}
