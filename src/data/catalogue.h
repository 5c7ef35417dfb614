// Line and word reading shared by the catalogue and language loaders: whole lines of any length,
// the comment and blank-line rule of the catalogues, whitespace-separated words, strict decimal
// integers and fixed-width text fields, and the building blocks of the selection-screen groups.
// Depends on core/log and core/util.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Reads the next line without its line end ("\n", and a "\r" before it). False at end of file.
bool ReadTextLine(FILE* file, std::string* line);
// True for a catalogue line that holds no entry: "#" in the first column, or only white space.
bool IsCatalogueSkipLine(std::string_view line);
// The whitespace-separated words of a line.
std::vector<std::string_view> SplitWords(std::string_view line);
// A decimal integer with an optional sign and nothing else; false when word is not one or it
// does not fit 64 bits.
bool ParseInteger(std::string_view word, int64_t* value);
// Copies word into a char field of size bytes, keeping at most size - 1 characters and ending it
// with a zero byte. False when the word had to be cut.
bool CopyField(char* field, size_t size, std::string_view word);

// A group of the block-selection screen (materials or components).
struct BlockGroup {
    char* name;        // owned
    uint16_t* members; // table indices, sorted by display name; owned
    uint8_t expanded;  // bit 0: unfolded in the selection screen
    uint16_t count;    // entries in members
};

// Appends a new empty group named name, with room for capacity members, at groups[*count].
bool AddGroup(BlockGroup* groups, uint16_t* count, const char* name, size_t capacity);
// True when one of the first count groups is named name.
bool HasGroup(const BlockGroup* groups, uint16_t count, const char* name);
// Shrinks every group's member list to its count and sorts it with compare.
void FinishGroups(BlockGroup* groups, uint16_t count, int (*compare)(const void*, const void*));
// Releases the groups of a group array and the array itself.
void ReleaseBlockGroups(BlockGroup* groups, uint16_t count);
// Builds the selection-screen groups of the table entries 1 to entries, replacing (and first
// releasing) *groups and *count: group 0 "debug", group 1 "Common", then a group for every first
// group name not seen before (an empty name makes none); entry i is listed in each group whose
// name isMember accepts, sorted with compare. Returns 1, or 0 after the error "Unable to allocate
// the <what> groups" with no groups left.
int BuildBlockGroups(size_t entries, const char* (*firstGroup)(size_t i),
                     bool (*isMember)(size_t i, const char* name), int (*compare)(const void*, const void*),
                     const char* what, BlockGroup** groups, uint16_t* count);
