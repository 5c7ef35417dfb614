// Key codes between the stored GLFW 2 form and GLFW 3: every GLFW 2 key both ways (the two
// numberings overlap, so a missed entry would silently cross keys), and unknown codes.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "core/log.h"
#include "player/keys.h"
#include "testutil.h"

namespace {

// Every special key of the GLFW 2 table with the GLFW 3 code of the same key, written out as
// numbers so that the table does not lean on either header.
const std::map<int, int> SpecialKeys = {
    {257, 256},                                                             // ESC
    {258, 290}, {259, 291}, {260, 292}, {261, 293}, {262, 294}, {263, 295}, // F1 .. F6
    {264, 296}, {265, 297}, {266, 298}, {267, 299}, {268, 300}, {269, 301}, // F7 .. F12
    {270, 302}, {271, 303}, {272, 304}, {273, 305}, {274, 306}, {275, 307}, // F13 .. F18
    {276, 308}, {277, 309}, {278, 310}, {279, 311}, {280, 312}, {281, 313}, // F19 .. F24
    {282, 314},                                                             // F25
    {283, 265}, {284, 264}, {285, 263}, {286, 262},                         // up, down, left, right
    {287, 340}, {288, 344}, {289, 341}, {290, 345}, {291, 342}, {292, 346}, // shifts, controls, alts
    {293, 258}, {294, 257}, {295, 259}, {296, 260}, {297, 261}, // tab, enter, backspace, insert, del
    {298, 266}, {299, 267}, {300, 268}, {301, 269},             // page up/down, home, end
    {302, 320}, {303, 321}, {304, 322}, {305, 323}, {306, 324}, // keypad 0 .. 4
    {307, 325}, {308, 326}, {309, 327}, {310, 328}, {311, 329}, // keypad 5 .. 9
    {312, 331}, {313, 332}, {314, 333}, {315, 334}, {316, 330}, {317, 336}, // keypad / * - + . =
    {318, 335},                                                             // keypad enter
    {319, 282}, {320, 280}, {321, 281}, {322, 284},                         // num, caps, scroll lock, pause
    {323, 343}, {324, 347}, {325, 348},                                     // supers, menu
    {326, 283}, // print screen, which GLFW 2 lacked: the code after its last
};

// The printable keys GLFW 3 has: the same code in both.
std::set<int> PrintableKeys() {
    std::set<int> keys = {32, 39, 59, 61, 96};
    for (int k = 44; k <= 57; k++)
        keys.insert(k);
    for (int k = 65; k <= 93; k++)
        keys.insert(k);
    return keys;
}

TEST(KeysTest, EveryNamedKeyMapsBothWays) {
    EXPECT_EQ(SpecialKeys.size(), static_cast<size_t>(KeyLast - KeyEsc + 1)) << "the whole table";
    for (auto [old, current] : SpecialKeys) {
        EXPECT_EQ(KeyToGlfw3(old), current) << "GLFW 2 code " << old;
        EXPECT_EQ(KeyFromGlfw3(current), old) << "GLFW 3 code " << current;
    }
    for (int key : PrintableKeys()) {
        EXPECT_EQ(KeyToGlfw3(key), key);
        EXPECT_EQ(KeyFromGlfw3(key), key);
    }
    // The named constants the game uses.
    EXPECT_EQ(KeyEsc, 257);
    EXPECT_EQ(KeyF12, 269);
    EXPECT_EQ(KeyUp, 283);
    EXPECT_EQ(KeyLShift, 287);
    EXPECT_EQ(KeyLCtrl, 289);
    EXPECT_EQ(KeyLAlt, 291);
    EXPECT_EQ(KeyRAlt, 292);
    EXPECT_EQ(KeyEnter, 294);
    EXPECT_EQ(KeyBackspace, 295);
    EXPECT_EQ(KeyPageUp, 298);
    EXPECT_EQ(KeyPageDown, 299);
    EXPECT_EQ(KeyHome, 300);
    EXPECT_EQ(KeyEnd, 301);
}

TEST(KeysTest, OverlappingCodesNeverCrossKeys) {
    struct Case {
        const char* what;
        int code;
        int asOld; // the GLFW 3 key for this number read as a GLFW 2 code
        int asNew; // the GLFW 2 code for this number read as a GLFW 3 key
    } cases[] = {
        {"F12 / END", 269, 301, 301},         {"F4 / DELETE", 261, 293, 297},
        {"ESC / ENTER", 257, 256, 294},       {"F1 / TAB", 258, 290, 293},
        {"up / PRINT_SCREEN", 283, 265, 326}, {"END / F12", 301, 269, 269},
        {"F2 / BACKSPACE", 259, 291, 295},    {"RCTRL / F1", 290, 345, 258},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeyToGlfw3(c.code), c.asOld);
        EXPECT_EQ(KeyFromGlfw3(c.code), c.asNew);
    }
}

TEST(KeysTest, MappingIsOneToOne) {
    std::map<int, int> seen;
    for (int code = -2; code < 1024; code++) {
        int current = KeyToGlfw3(code);
        if (current == -1) continue;
        EXPECT_TRUE(seen.emplace(current, code).second) << code << " and " << seen[current] << " share a key";
        EXPECT_EQ(KeyFromGlfw3(current), code);
    }
    EXPECT_EQ(seen.size(), SpecialKeys.size() + PrintableKeys().size());
    for (int current = -2; current < 1024; current++) {
        int old = KeyFromGlfw3(current);
        if (old != -1) {
            EXPECT_EQ(KeyToGlfw3(old), current);
        }
    }
}

TEST(KeysTest, CodesWithoutKeys) {
    // Lower-case letters, shifted symbols, Latin-1, the gap below ESC, past the table.
    for (int code : {-1, 0, 13, 33, 64, 97, 122, 127, 161, 200, 255, 256, 327, 1000})
        EXPECT_EQ(KeyToGlfw3(code), -1) << code;
    // GLFW 3 keys that have no code: WORLD_1, WORLD_2.
    for (int key : {161, 162})
        EXPECT_EQ(KeyFromGlfw3(key), -1) << key;
}

class KeyBindingTest : public TempDirTest {};

TEST_F(KeyBindingTest, UnknownBindingIsReportedOnce) {
    InitErrorSystem();
    EXPECT_EQ(BindingToGlfw3('W'), 'W');
    EXPECT_EQ(BindingToGlfw3(KeyF12), 301);
    EXPECT_EQ(BindingToGlfw3(4242), -1);
    EXPECT_EQ(BindingToGlfw3(4242), -1);
    EXPECT_EQ(BindingToGlfw3(4243), -1);
    EXPECT_EQ(BindingToGlfw3(4242), -1);
    EXPECT_EQ(ReadFile("errors.txt"), "info: Error System Initialized \n"
                                      "WARN: Key code 4242 names no key; its binding does nothing \n"
                                      "WARN: Key code 4243 names no key; its binding does nothing \n");
}

} // namespace
