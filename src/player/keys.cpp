// Key code translation between the stored GLFW 2 codes and GLFW 3 keys; see keys.h.
#include "player/keys.h"

#include <cstdio>
#include <mutex>
#include <set>

#include <GLFW/glfw3.h>

#include "core/log.h"

namespace {

// One row is read from Old to New by KeyToGlfw3 and from New to Old by KeyFromGlfw3. Both scan the
// table and stop at the first match, so a value repeated in either column would break the round
// trip.
struct KeyPair {
    int32_t Old, New;
};

// Every GLFW 2 special key and its GLFW 3 key. The function keys and the keypad digits are
// contiguous in both and are handled as ranges below.
constexpr KeyPair SpecialKeys[] = {
    {KeyEsc, GLFW_KEY_ESCAPE},
    {KeyUp, GLFW_KEY_UP},
    {KeyDown, GLFW_KEY_DOWN},
    {KeyLeft, GLFW_KEY_LEFT},
    {KeyRight, GLFW_KEY_RIGHT},
    {KeyLShift, GLFW_KEY_LEFT_SHIFT},
    {KeyRShift, GLFW_KEY_RIGHT_SHIFT},
    {KeyLCtrl, GLFW_KEY_LEFT_CONTROL},
    {KeyRCtrl, GLFW_KEY_RIGHT_CONTROL},
    {KeyLAlt, GLFW_KEY_LEFT_ALT},
    {KeyRAlt, GLFW_KEY_RIGHT_ALT},
    {KeyTab, GLFW_KEY_TAB},
    {KeyEnter, GLFW_KEY_ENTER},
    {KeyBackspace, GLFW_KEY_BACKSPACE},
    {KeyInsert, GLFW_KEY_INSERT},
    {KeyDel, GLFW_KEY_DELETE},
    {KeyPageUp, GLFW_KEY_PAGE_UP},
    {KeyPageDown, GLFW_KEY_PAGE_DOWN},
    {KeyHome, GLFW_KEY_HOME},
    {KeyEnd, GLFW_KEY_END},
    {KeyKPDivide, GLFW_KEY_KP_DIVIDE},
    {KeyKPMultiply, GLFW_KEY_KP_MULTIPLY},
    {KeyKPSubtract, GLFW_KEY_KP_SUBTRACT},
    {KeyKPAdd, GLFW_KEY_KP_ADD},
    {KeyKPDecimal, GLFW_KEY_KP_DECIMAL},
    {KeyKPEqual, GLFW_KEY_KP_EQUAL},
    {KeyKPEnter, GLFW_KEY_KP_ENTER},
    {KeyKPNumLock, GLFW_KEY_NUM_LOCK},
    {KeyCapsLock, GLFW_KEY_CAPS_LOCK},
    {KeyScrollLock, GLFW_KEY_SCROLL_LOCK},
    {KeyPause, GLFW_KEY_PAUSE},
    {KeyLSuper, GLFW_KEY_LEFT_SUPER},
    {KeyRSuper, GLFW_KEY_RIGHT_SUPER},
    {KeyMenu, GLFW_KEY_MENU},
    {KeyPrintScreen, GLFW_KEY_PRINT_SCREEN},
};

// Printable keys carry the same code in both: the character of the key on a US layout, letters
// upper-case.
bool PrintableKey(int32_t key) {
    // The range from A to RIGHT_BRACKET also takes in the left bracket and backslash, and the one
    // from COMMA to 9 the minus, period and slash. A lower-case letter is not accepted, so 97
    // ('a') ends up as unknown.
    return key == GLFW_KEY_SPACE || key == GLFW_KEY_APOSTROPHE ||
           (key >= GLFW_KEY_COMMA && key <= GLFW_KEY_9) || key == GLFW_KEY_SEMICOLON ||
           key == GLFW_KEY_EQUAL || (key >= GLFW_KEY_A && key <= GLFW_KEY_RIGHT_BRACKET) ||
           key == GLFW_KEY_GRAVE_ACCENT;
}

std::mutex ReportedMutex;
// Guarded by ReportedMutex. Codes are added and not removed, which keeps each one to a single
// report.
std::set<int32_t> ReportedKeys;

} // namespace

int32_t KeyToGlfw3(int32_t key) {
    if (PrintableKey(key)) return key;
    // KeyF12 is 269, so this gives GLFW_KEY_F1 + 11, which is GLFW_KEY_F12.
    if (key >= KeyF1 && key <= KeyF25) return GLFW_KEY_F1 + (key - KeyF1);
    if (key >= KeyKP0 && key <= KeyKP0 + 9) return GLFW_KEY_KP_0 + (key - KeyKP0);
    for (const KeyPair& pair : SpecialKeys)
        if (pair.Old == key) return pair.New;
    return GLFW_KEY_UNKNOWN;
}

int32_t KeyFromGlfw3(int32_t key) {
    if (PrintableKey(key)) return key;
    // The ranges tested are the GLFW 3 ones, because the numbers overlap: 269 is END here and must
    // come out as KeyEnd (301), not as KeyF12.
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) return KeyF1 + (key - GLFW_KEY_F1);
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) return KeyKP0 + (key - GLFW_KEY_KP_0);
    for (const KeyPair& pair : SpecialKeys)
        if (pair.New == key) return pair.Old;
    return KeyUnknown;
}

int32_t BindingToGlfw3(int32_t key) {
    int32_t mapped = KeyToGlfw3(key);
    if (mapped != GLFW_KEY_UNKNOWN) return mapped;
    // Taken only for a code that failed to map and held through Warn, so Warn must not lead back
    // here with another such code: one thread cannot lock a std::mutex twice.
    std::lock_guard<std::mutex> lock(ReportedMutex);
    if (ReportedKeys.insert(key).second) {
        char text[96];
        snprintf(text, sizeof text, "Key code %d names no key; its binding does nothing",
                 static_cast<int>(key));
        Warn(text);
    }
    return GLFW_KEY_UNKNOWN;
}
