// The game's player's editing state; see editor.h.
#include "edit/editor.h"

EditorState PlayerEditor;
