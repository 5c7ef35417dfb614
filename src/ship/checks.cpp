// The check counters of the chunk tree; see checks.h.
#include "ship/checks.h"

#include <cstring>

#include "ship/tables.h"

namespace {

enum class Check { Temp, Rmv, Anim, Dmg };

// The counter word of kind k in any tree level (every level starts with the same four words).
template <typename Level> uint16_t& Word(Level& level, Check k) {
    switch (k) {
    case Check::Temp:
        return level.TempChecks;
    case Check::Rmv:
        return level.RmvChecks;
    case Check::Anim:
        return level.AnimChecks;
    case Check::Dmg:
        break;
    }
    return level.DmgChecks;
}

uint16_t Count(uint16_t word) {
    return word & CheckCountMask;
}

// The word with its count replaced, upper bits kept.
uint16_t WithCount(uint16_t word, int count) {
    return static_cast<uint16_t>((word & ~CheckCountMask) | (count & CheckCountMask));
}

struct Path {
    MegaChunk& mega;
    SuperChunk& super;
    Chunk& chunk;
};

Path PathOf(int mega, int super, int chunk, Ship* ship) {
    MegaChunk& m = ship->MegaChunks[mega];
    SuperChunk& s = m.SuperChunks[super];
    return Path{m, s, s.Chunks[chunk]};
}

// Counts one more marked block on the path; each level's test reads the old value below it.
void AddOne(Check k, int mega, int super, int chunk, Ship* ship) {
    Path p = PathOf(mega, super, chunk, ship);
    uint16_t& m = Word(p.mega, k);
    uint16_t& s = Word(p.super, k);
    uint16_t& c = Word(p.chunk, k);
    uint16_t& top = Word(*ship, k);
    if (Count(m) == 0) top = WithCount(top, Count(top) + 1);
    if (Count(s) == 0) m = WithCount(m, Count(m) + 1);
    if (Count(c) == 0) s = WithCount(s, Count(s) + 1);
    c = WithCount(c, Count(c) + 1);
}

// Takes one level's count down by one; true when it reached 0, so that the level above loses one
// nonzero child.
bool TakeFrom(uint16_t& word) {
    if (Count(word) >= 2) {
        word = WithCount(word, Count(word) - 1);
        return false;
    }
    word = WithCount(word, 0);
    return true;
}

// Counts one marked block less on the path. A chunk that counts no block cannot lose one: its
// parents are left alone, so an unmatched removal cannot corrupt the counts of other chunks.
void TakeOne(Check k, int mega, int super, int chunk, Ship* ship) {
    Path p = PathOf(mega, super, chunk, ship);
    uint16_t& c = Word(p.chunk, k);
    if (Count(c) == 0) return;
    if (!TakeFrom(c)) return;
    if (!TakeFrom(Word(p.super, k))) return;
    if (!TakeFrom(Word(p.mega, k))) return;
    uint16_t& top = Word(*ship, k);
    if (Count(top) != 0) top = WithCount(top, Count(top) - 1);
}

Block& BlockAt(int mega, int super, int chunk, int cell, Ship* ship) {
    return PathOf(mega, super, chunk, ship).chunk.Blocks[cell];
}

} // namespace

bool ComponentAnimated(uint16_t component) {
    if (!ComponentDescribed(component)) return false;
    const Component& c = ComponentsArray[component];
    if (strcmp(c.kind, "singleanim") == 0 || strcmp(c.kind, "animation") == 0) return true;
    if (component + 1 >= QuorvaneOptions.ComponentCount) return false; // the last component
    const Component& next = ComponentsArray[component + 1];
    return next.variantOffset < 0 && strcmp(next.kind, "animation") == 0;
}

bool ComponentRemoveIt(uint16_t component) {
    return ComponentDescribed(component) && ComponentsArray[component].id == RemoveItComponentId;
}

void UpdateContainsAnimationInternal(int mega, int super, int chunk, int, Ship* ship) {
    AddOne(Check::Anim, mega, super, chunk, ship);
}

void RemoveContainsAnimationInternal(int mega, int super, int chunk, int, Ship* ship) {
    TakeOne(Check::Anim, mega, super, chunk, ship);
}

void UpdateRemoveItInternal(int mega, int super, int chunk, int, Ship* ship) {
    AddOne(Check::Rmv, mega, super, chunk, ship);
}

void RemoveRemoveItInternal(int mega, int super, int chunk, int, Ship* ship) {
    TakeOne(Check::Rmv, mega, super, chunk, ship);
}

void RemoveContainsDamageInternal(int mega, int super, int chunk, int, Ship* ship) {
    TakeOne(Check::Dmg, mega, super, chunk, ship);
}

void DestabilizeTempInternal(int mega, int super, int chunk, int cell, Ship* ship) {
    Block& b = BlockAt(mega, super, chunk, cell, ship);
    if (b.TempUnstable) return;
    AddOne(Check::Temp, mega, super, chunk, ship);
    b.TempUnstable = 1;
}

void RestabilizeTempInternal(int mega, int super, int chunk, int cell, Ship* ship) {
    Block& b = BlockAt(mega, super, chunk, cell, ship);
    if (!b.TempUnstable) return;
    b.TempUnstable = 0;
    TakeOne(Check::Temp, mega, super, chunk, ship);
}
