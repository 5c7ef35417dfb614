// The chat line: T opens it in play mode (UIModeChat), printable characters are typed into it,
// backspace deletes (held down, it repeats), and ESC or enter close it again. Enter runs a line
// that begins with "/" as a building command (player/editing); any other text goes to everyone
// on the server while the player is on one (player/network), and is discarded when playing alone.
// The HUD draws it with a blinking cursor mark.
//
// The line is shared by the main thread (the key and character handlers, the HUD) and the
// movement task (the backspace repeat): every read and edit of it holds TextInputMutex. Times
// are clock readings handed in by the caller, so the line runs on a test clock as well.
// Depends on core/log, player/player (the UI mode), player/keys, player/movement (the held keys),
// player/editing (the commands), player/network (the chat) and render/window (the cursor).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The line: TextInputSize bytes, the typed text with a "|" cursor mark at the cursor. It exists
// only while UIMode is UIModeChat. Everything below is guarded by TextInputMutex.
inline constexpr int TextInputSize = 256;
// The most characters the line holds (room is left for the cursor mark and the closing zero).
inline constexpr int TextInputLimit = 254;
extern std::mutex TextInputMutex;
extern char* TextInputBuffer;
// Cursor position; -1 right after opening (the next character is swallowed), -2 when closed.
// Atomic so that a reader may ask whether the line is open without the lock.
extern std::atomic<int16_t> TextInputCursorLoc;
// Index of the end of the text; -1 right after opening.
extern int16_t TextInputEndLoc;
// Clock time until which the cursor mark stays as it is.
extern double TextInputCursorBlinkTime;
// Clock time of the next backspace repeat; 0 when none is pending.
extern double TextInputRepeatTime;

// Opens an empty line, switches to UIModeChat and shows the mouse cursor. Main thread.
void OpenChat(double now);
// Opens the line with text already typed (printable ASCII, as much as fits) and the cursor after
// it, as OpenChat does otherwise. Main thread.
void OpenChatWith(const std::string& text, double now);
// A key pressed while the line is open: ESC and enter close it (back to play mode, the cursor
// captured again; enter runs a "/" command), backspace deletes the character before the cursor
// and arms its repeat. Main thread.
void ChatKey(int key, double now);
// A typed character (a Unicode code point) while the line is open; printable ASCII only, as long
// as the line has room. Main thread.
void ChatCharacter(int character, double now);
// The backspace repeat, from the movement task's poll while the line is open: the first repeat
// 0.3 s after the press, then every 0.05 s while backspace is held.
void ChatRepeat(double now);

// The line for drawing: applies the cursor blink (once its time has passed, the cursor's
// character turns from a space to "|" or back, the next turn due 0.8 s later) and copies the line
// into out. False, with out empty, when no line is open. HUD, main thread.
bool TextInputDisplay(double now, char out[TextInputSize]);
