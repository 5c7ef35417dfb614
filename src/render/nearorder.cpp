// Radix sort of the near-block list; see nearorder.h.
#include "render/nearorder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Bits of one counting pass; three passes cover the 32 bits of a key.
constexpr int DigitBits = 11;
constexpr uint32_t Digits = 1u << DigitBits;
constexpr int Passes = 3;
// Below this many entries a comparison sort is as fast and needs no scratch.
constexpr uint32_t SmallList = 256;

// An entry's key in its high half and its place in the list in its low half.
std::vector<uint64_t> Keys, Spare;
std::vector<NearBlock> Gathered;

inline uint32_t Digit(uint64_t entry, int pass) {
    return static_cast<uint32_t>(entry >> (32 + DigitBits * pass)) & (Digits - 1);
}

} // namespace

uint32_t DistanceKey(float distance) {
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof bits);
    // Negative numbers order backwards by their bits and below every positive one.
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

bool SortNearBlocks(NearBlock* list, uint32_t count) {
    if (count < SmallList) {
        std::stable_sort(list, list + count, [](const NearBlock& a, const NearBlock& b) {
            return DistanceKey(a.Distance) < DistanceKey(b.Distance);
        });
        return true;
    }
    try {
        Keys.resize(count);
        Spare.resize(count);
        Gathered.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // One read of the list makes the keys and the counts of every pass.
    static uint32_t counts[Passes][Digits];
    std::memset(counts, 0, sizeof counts);
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t entry = static_cast<uint64_t>(DistanceKey(list[i].Distance)) << 32 | i;
        Keys[i] = entry;
        for (int p = 0; p < Passes; p++)
            counts[p][Digit(entry, p)]++;
    }
    uint64_t* from = Keys.data();
    uint64_t* to = Spare.data();
    for (int p = 0; p < Passes; p++) {
        uint32_t* c = counts[p];
        // Every key has the same digit here: the pass would leave the order as it is.
        if (c[Digit(from[0], p)] == count) continue;
        uint32_t start = 0;
        for (uint32_t d = 0; d < Digits; d++) {
            const uint32_t n = c[d];
            c[d] = start;
            start += n;
        }
        for (uint32_t i = 0; i < count; i++)
            to[c[Digit(from[i], p)]++] = from[i];
        std::swap(from, to);
    }
    NearBlock* out = Gathered.data();
    for (uint32_t i = 0; i < count; i++)
        out[i] = list[static_cast<uint32_t>(from[i])];
    std::memcpy(list, out, static_cast<size_t>(count) * sizeof(NearBlock));
    return true;
}
