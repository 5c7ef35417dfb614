// The game's player's editing state; see editor.h.
#include "edit/editor.h"

// Holds the editing state of the game's player and gives the renderer copies of it, taken under
// ShownMutex and never Mutex.
EditorState PlayerEditor;

SelectionBox ShownSelection(EditorState* editor) {
    std::lock_guard<std::mutex> lock(editor->ShownMutex);
    return editor->Shown;
}

std::shared_ptr<const std::vector<ClipboardCell>> ShownPasteCells(EditorState* editor) {
    std::lock_guard<std::mutex> lock(editor->ShownMutex);
    return editor->ShownPaste;
}
