// Key codes. Bindings in the options file, and every key code the input handlers see, are the
// classic GLFW 2 codes: printable keys as their upper-case ASCII code, special keys from 257 up.
// The window layer runs on GLFW 3, whose codes differ and overlap the old ones (GLFW 2's F12 is
// GLFW 3's END, for one), so every code crosses this table in both directions.
// Depends on core/log and GLFW 3's key constants.
#pragma once

#include <cstdint>

// GLFW 2 key codes (the stored form).
inline constexpr int32_t KeyUnknown = -1;
inline constexpr int32_t KeySpace = 32;
inline constexpr int32_t KeyEsc = 257;
inline constexpr int32_t KeyF1 = 258; // F1 .. F25 are 258 .. 282
inline constexpr int32_t KeyF2 = 259, KeyF3 = 260, KeyF4 = 261, KeyF5 = 262, KeyF6 = 263, KeyF7 = 264,
                         KeyF8 = 265, KeyF9 = 266, KeyF10 = 267, KeyF11 = 268, KeyF12 = 269;
inline constexpr int32_t KeyF25 = 282;
inline constexpr int32_t KeyUp = 283, KeyDown = 284, KeyLeft = 285, KeyRight = 286;
inline constexpr int32_t KeyLShift = 287, KeyRShift = 288, KeyLCtrl = 289, KeyRCtrl = 290, KeyLAlt = 291,
                         KeyRAlt = 292;
inline constexpr int32_t KeyTab = 293, KeyEnter = 294, KeyBackspace = 295, KeyInsert = 296, KeyDel = 297;
inline constexpr int32_t KeyPageUp = 298, KeyPageDown = 299, KeyHome = 300, KeyEnd = 301;
inline constexpr int32_t KeyKP0 = 302; // keypad 0 .. 9 are 302 .. 311
inline constexpr int32_t KeyKPDivide = 312, KeyKPMultiply = 313, KeyKPSubtract = 314, KeyKPAdd = 315,
                         KeyKPDecimal = 316, KeyKPEqual = 317, KeyKPEnter = 318, KeyKPNumLock = 319;
inline constexpr int32_t KeyCapsLock = 320, KeyScrollLock = 321, KeyPause = 322, KeyLSuper = 323,
                         KeyRSuper = 324, KeyMenu = 325;
// Print Screen, which GLFW 2 had no code for: the next code after its last.
inline constexpr int32_t KeyPrintScreen = 326;
// The highest key code.
inline constexpr int32_t KeyLast = KeyPrintScreen;

// The GLFW 3 key for a GLFW 2 code; -1 (GLFW_KEY_UNKNOWN) when no key has that code.
int32_t KeyToGlfw3(int32_t key);
// The GLFW 2 code for a GLFW 3 key; -1 for keys that GLFW 2 had no code for.
int32_t KeyFromGlfw3(int32_t key);
// KeyToGlfw3 for a key binding: a code that names no key binds nothing (-1) and is reported in
// the log, once per code for the whole run.
int32_t BindingToGlfw3(int32_t key);
