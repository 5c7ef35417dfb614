// Catalogue line and word reading; see catalogue.h.
#include "data/catalogue.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "core/util.h"

namespace {

// isspace is undefined for negative values other than EOF, which a byte above 127 would be where
// char is signed.
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

bool ReadTextLine(FILE* file, std::string* line) {
    line->clear();
    int c;
    // Tells a blank line (true, with an empty line) from the end of the file (false); a last line
    // without a newline still counts as read.
    bool any = false;
    while ((c = fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line->push_back(static_cast<char>(c));
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any;
}

// The '#' counts only in the first column: an indented one makes an ordinary line. An empty line
// falls through the loop and is skipped.
bool IsCatalogueSkipLine(std::string_view line) {
    if (!line.empty() && line[0] == '#') return true;
    for (char c : line) {
        if (!IsSpace(c)) return false;
    }
    return true;
}

// The words are views into the caller's text, so that text must outlive them and stay unchanged.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i]))
            i++;
        size_t start = i;
        while (i < line.size() && !IsSpace(line[i]))
            i++;
        // Trailing blanks end the scan with i equal to start, and no empty word is added.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool ParseInteger(std::string_view word, int64_t* value) {
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    if (i == word.size()) return false;
    // Accumulate as a negative number so that the most negative 64-bit value is accepted too.
    int64_t result = 0;
    for (; i < word.size(); i++) {
        if (word[i] < '0' || word[i] > '9') return false;
        int digit = word[i] - '0';
        // Division truncates toward zero, which makes this bound exact: at -922337203685477580 a
        // digit 8 passes and gives the minimum, while a 9 is refused because its bound is
        // -922337203685477579.
        if (result < (std::numeric_limits<int64_t>::min() + digit) / 10) return false;
        result = result * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so 9223372036854775808 is accepted
        // only with a minus sign.
        if (result == std::numeric_limits<int64_t>::min()) return false;
        result = -result;
    }
    *value = result;
    return true;
}

bool CopyField(char* field, size_t size, std::string_view word) {
    // size must be at least 1, as one byte is kept for the terminator. With size 4, "abcd" is
    // stored as "abc" and the result is false.
    size_t length = word.size() < size - 1 ? word.size() : size - 1;
    if (length > 0) memcpy(field, word.data(), length);
    field[length] = '\0';
    return length == word.size();
}

bool AddGroup(BlockGroup* groups, uint16_t* count, const char* name, size_t capacity) {
    BlockGroup* group = &groups[*count];
    group->name = strdup2(name);
    // calloc may return null for a zero-sized request, which would look like a failed allocation;
    // asking for at least one element avoids that.
    group->members = static_cast<uint16_t*>(calloc(capacity ? capacity : 1, sizeof(uint16_t)));
    group->expanded = 0;
    group->count = 0;
    if (!group->name || !group->members) {
        // The count has not been raised yet, so ReleaseBlockGroups will not reach this half-made
        // group and free it again.
        free(group->name);
        free(group->members);
        return false;
    }
    (*count)++;
    return true;
}

bool HasGroup(const BlockGroup* groups, uint16_t count, const char* name) {
    for (uint16_t i = 0; i < count; i++) {
        if (strcmp(groups[i].name, name) == 0) return true;
    }
    return false;
}

void FinishGroups(BlockGroup* groups, uint16_t count, int (*compare)(const void*, const void*)) {
    for (uint16_t i = 0; i < count; i++) {
        BlockGroup* group = &groups[i];
        if (group->count > 0) {
            // If shrinking fails the original block is still valid and stays in use, so the result
            // needs no error path.
            if (void* shrunk = realloc(group->members, group->count * sizeof(uint16_t))) {
                group->members = static_cast<uint16_t*>(shrunk);
            }
            qsort(group->members, group->count, sizeof(uint16_t), compare);
        }
    }
}

int BuildBlockGroups(size_t entries, const char* (*firstGroup)(size_t i),
                     bool (*isMember)(size_t i, const char* name), int (*compare)(const void*, const void*),
                     const char* what, BlockGroup** groups, uint16_t* count) {
    // The old groups go first and the outputs are cleared, so a failed build leaves the caller
    // with null and 0 instead of freed pointers.
    ReleaseBlockGroups(*groups, *count);
    *groups = nullptr;
    *count = 0;
    const std::string failure = std::string("Unable to allocate the ") + what + " groups";
    // Every group is created with room for all entries, so no group can overflow.
    BlockGroup* made = static_cast<BlockGroup*>(calloc(entries + 2, sizeof(BlockGroup)));
    if (!made) return Error(failure);
    uint16_t n = 0;
    // These two take slots 0 and 1; each entry adds at most one more group, so entries + 2 slots
    // are enough.
    bool ok = AddGroup(made, &n, "debug", entries) && AddGroup(made, &n, "Common", entries);
    // Entries are numbered from 1 to entries inclusive, and these numbers are what the member
    // lists store.
    for (size_t i = 1; ok && i <= entries; i++) {
        const char* first = firstGroup(i);
        if (first[0] != '\0' && !HasGroup(made, n, first)) ok = AddGroup(made, &n, first, entries);
    }
    if (!ok) {
        ReleaseBlockGroups(made, n);
        return Error(failure);
    }
    // Membership is filled in only once every group exists, because an entry may belong to several
    // groups, including ones first named by a later entry.
    for (uint16_t g = 0; g < n; g++) {
        BlockGroup* group = &made[g];
        for (size_t i = 1; i <= entries; i++)
            if (isMember(i, group->name)) group->members[group->count++] = static_cast<uint16_t>(i);
    }
    FinishGroups(made, n, compare);
    if (void* shrunk = realloc(made, n * sizeof(BlockGroup))) made = static_cast<BlockGroup*>(shrunk);
    *groups = made;
    *count = n;
    return 1;
}

void ReleaseBlockGroups(BlockGroup* groups, uint16_t count) {
    if (!groups) return;
    for (uint16_t i = 0; i < count; i++) {
        free(groups[i].name);
        free(groups[i].members);
    }
    free(groups);
}
