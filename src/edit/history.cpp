// Undo and redo; see history.h.
#include "edit/history.h"

namespace {

// Drops the oldest edits beyond the limits, keeping the newest.
void Trim(EditHistory* h) {
    // PushEdit has just emptied Redo when it calls this, so shortening Undo alone can bring both
    // totals down.
    while (h->Undo.size() > 1 &&
           (h->Bytes > HistoryByteLimit || h->Undo.size() + h->Redo.size() > HistoryEditLimit)) {
        // Measured before the pop, while the edit still exists.
        h->Bytes -= EditBytes(h->Undo.front());
        h->Undo.pop_front();
    }
}

} // namespace

void PushEdit(Edit edit, EditHistory* history) {
    if (edit.Cells.empty()) return;
    // Bytes covers both lists, so the redo edits are subtracted before they are cleared.
    for (const Edit& e : history->Redo)
        history->Bytes -= EditBytes(e);
    history->Redo.clear();
    edit.Cells.shrink_to_fit();
    history->Bytes += EditBytes(edit);
    history->Undo.push_back(std::move(edit));
    Trim(history);
}

int UndoEdit(EditHistory* history, Ship* ship, std::string* what) {
    if (history->Undo.empty()) return 0;
    Edit edit = std::move(history->Undo.back());
    history->Undo.pop_back();
    // The edit moves to Redo whatever ApplyEdit returns. Bytes stays unchanged, since it counts
    // both lists.
    const int applied = ApplyEdit(edit, false, ship);
    if (what) *what = DescribeEdit(edit);
    history->Redo.push_back(std::move(edit));
    return applied;
}

int RedoEdit(EditHistory* history, Ship* ship, std::string* what) {
    if (history->Redo.empty()) return 0;
    // The back of Redo is the edit undone last, so redoing runs in the opposite order to undoing.
    Edit edit = std::move(history->Redo.back());
    history->Redo.pop_back();
    const int applied = ApplyEdit(edit, true, ship);
    if (what) *what = DescribeEdit(edit);
    history->Undo.push_back(std::move(edit));
    return applied;
}
