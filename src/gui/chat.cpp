// The chat line; see chat.h.
#include "gui/chat.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "player/editing.h"
#include "player/keys.h"
#include "player/movement.h"
#include "player/network.h"
#include "player/player.h"
#include "render/window.h"

// Keeps one editable line of chat text in a heap buffer, from opening to sending or discarding.
// Opening allocates the buffer and switches UIMode to chat; characters and backspaces then edit
// it, and Enter or Esc frees it and returns to play. The cursor mark is stored in the buffer
// itself, just after the text, so display only has to copy the bytes. TextInputMutex guards the
// buffer, its positions and its timers in every function here.
std::mutex TextInputMutex;
char* TextInputBuffer;
// -2 while closed, -1 when open but still to swallow one character, otherwise the index of the
// mark, which is also the text's length.
std::atomic<int16_t> TextInputCursorLoc{-2};
// Moves in step with the cursor, since edits happen only at the end of the line.
int16_t TextInputEndLoc;
double TextInputCursorBlinkTime;
// 0.0 means no backspace repeat is armed.
double TextInputRepeatTime;

namespace {

// The backspace repeat: the first after 0.3 s, then every 0.05 s; the cursor mark stays for 0.6 s
// after typing and then blinks every 0.8 s.
constexpr double BackspaceDelay = 0.3, BackspaceRepeat = 0.05, CursorHold = 0.6, CursorBlink = 0.8;

// The line's edits; every one is called with TextInputMutex held.

void OpenTextInputLocked(double now) {
    free(TextInputBuffer);
    TextInputBuffer = static_cast<char*>(calloc(TextInputSize, 1));
    if (!TextInputBuffer) {
        // Returning before UIMode changes lets the callers tell from the mode that no line was
        // opened.
        Error("Could not allocate the chat line");
        return;
    }
    TextInputBuffer[0] = ' ';
    TextInputCursorLoc = -1;
    TextInputEndLoc = -1;
    TextInputCursorBlinkTime = now + CursorHold;
    TextInputRepeatTime = 0.0;
    UIMode = UIModeChat;
}

void CloseTextInputLocked() {
    free(TextInputBuffer);
    TextInputBuffer = nullptr;
    TextInputCursorLoc = -2;
    TextInputRepeatTime = 0.0;
    UIMode = UIModePlay;
}

// Removes the character before the cursor; the cursor mark moves back one place.
void BackspaceLocked(double now) {
    int16_t cursor = TextInputCursorLoc;
    if (!TextInputBuffer || cursor <= 0) return;
    // With "abc|" and cursor 3, index 3 becomes the terminator and index 2 the mark, leaving
    // "ab|".
    TextInputBuffer[cursor] = '\0';
    TextInputBuffer[cursor - 1] = '|';
    TextInputCursorLoc = static_cast<int16_t>(cursor - 1);
    TextInputEndLoc--;
    TextInputCursorBlinkTime = now + CursorHold;
}

} // namespace

void OpenChat(double now) {
    {
        std::lock_guard<std::mutex> lock(TextInputMutex);
        OpenTextInputLocked(now);
    }
    if (UIMode == UIModeChat) ShowMouseCursor(true);
}

void OpenChatWith(const std::string& text, double now) {
    {
        std::lock_guard<std::mutex> lock(TextInputMutex);
        OpenTextInputLocked(now);
        if (TextInputBuffer) {
            int16_t length = 0;
            for (char c : text) {
                if (length >= TextInputLimit - 1) break;
                // Control characters and bytes above 126, so all of a multi-byte UTF-8 character,
                // are dropped.
                if (c >= 32 && c <= 126) TextInputBuffer[length++] = c;
            }
            TextInputBuffer[length] = '|';
            // Starting at 0 or more, not -1, means the next typed character is kept.
            TextInputCursorLoc = length;
            TextInputEndLoc = length;
        }
    }
    if (UIMode == UIModeChat) ShowMouseCursor(true);
}

void ChatKey(int key, double now) {
    if (key == KeyEsc || key == KeyEnter) {
        std::string line;
        {
            std::lock_guard<std::mutex> lock(TextInputMutex);
            // Taking exactly the cursor's count of characters leaves the mark out. The copy must
            // come before closing, which frees the buffer.
            if (TextInputBuffer && TextInputCursorLoc > 0) line.assign(TextInputBuffer, TextInputCursorLoc);
            CloseTextInputLocked();
        }
        // From here the lock is released and the line closed, so a command may open the chat again
        // without deadlocking on the non-recursive mutex.
        ShowMouseCursor(false);
        // A line beginning with "/" is a building command.
        // Other text goes to everyone on the server, when there is one.
        if (key == KeyEnter && !line.empty() && line[0] == '/')
            RunPlayerCommand(line, now);
        else if (key == KeyEnter && !line.empty() && NetworkShowsServerShip())
            SendChatLine(line);
    } else if (key == KeyBackspace) {
        std::lock_guard<std::mutex> lock(TextInputMutex);
        if (TextInputCursorLoc > 0) {
            BackspaceLocked(now);
            TextInputRepeatTime = now + BackspaceDelay;
        }
    }
}

void ChatCharacter(int character, double now) {
    if (character < 32 || character > 126) return;
    std::lock_guard<std::mutex> lock(TextInputMutex);
    if (!TextInputBuffer || TextInputEndLoc > TextInputLimit - 1) return;
    int16_t cursor = TextInputCursorLoc;
    if (cursor == -2) return;
    if (cursor == -1) {
        // The first character after OpenChat is discarded and only the mark appears.
        cursor = 0;
    } else {
        TextInputBuffer[cursor] = static_cast<char>(character);
        cursor++;
    }
    TextInputCursorLoc = cursor;
    TextInputEndLoc++;
    TextInputBuffer[cursor] = '|';
    TextInputCursorBlinkTime = now + CursorHold;
}

void ChatRepeat(double now) {
    std::lock_guard<std::mutex> lock(TextInputMutex);
    if (TextInputRepeatTime != 0.0 && TextInputRepeatTime < now) {
        // The timer advances even when the key is up; a new press sets the longer first delay
        // again.
        TextInputRepeatTime = now + BackspaceRepeat;
        if (PlayerKeyHeld(KeyBackspace)) BackspaceLocked(now);
    }
}

bool TextInputDisplay(double now, char out[TextInputSize]) {
    std::lock_guard<std::mutex> lock(TextInputMutex);
    const int16_t cursor = TextInputCursorLoc;
    if (!TextInputBuffer || cursor == -2) {
        out[0] = '\0';
        return false;
    }
    // At -1 there is no mark to blink, and the index would fall before the buffer.
    if (cursor >= 0 && now > TextInputCursorBlinkTime) {
        char& c = TextInputBuffer[cursor];
        c = c == ' ' ? '|' : ' ';
        TextInputCursorBlinkTime = now + CursorBlink;
    }
    std::memcpy(out, TextInputBuffer, TextInputSize);
    out[TextInputSize - 1] = '\0';
    return true;
}
