// Undo and redo: the edits a player made, newest last, and the edits undone since, ready to be
// made again. The newest edits are kept up to HistoryByteLimit bytes and HistoryEditLimit edits,
// the oldest dropped first; the newest edit is always kept, however large. A new edit clears the
// redo list. Depends on edit/edit.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "edit/edit.h"

inline constexpr size_t HistoryByteLimit = size_t{64} << 20;
inline constexpr size_t HistoryEditLimit = 10000;

struct EditHistory {
    std::deque<Edit> Undo;  // oldest first
    std::vector<Edit> Redo; // the next to redo last
    size_t Bytes = 0;       // EditBytes of every edit in both lists
};

// Adds a new edit (an empty one is not kept) and clears the redo list.
void PushEdit(Edit edit, EditHistory* history);
// Undoes the newest edit on the ship and moves it to the redo list; what it did (DescribeEdit) in
// *what when given. 0 when there is nothing to undo, or after an error when it could not be applied.
int UndoEdit(EditHistory* history, Ship* ship, std::string* what = nullptr);
// Makes the last undone edit again and moves it back; 0 when there is nothing to redo.
int RedoEdit(EditHistory* history, Ship* ship, std::string* what = nullptr);
