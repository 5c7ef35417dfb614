// The materials catalogue: MaterialsArray read from "config/text/materials" at start-up, and its
// grouping for the block-selection screen (GroupedMaterials). Index 0 of the table is empty and
// stands for no material; the table ends with an entry whose id is 0. Blocks and save files hold
// table indices, the language file names materials by id. Depends on core/log, core/options,
// core/util and data/catalogue (the groups).
//
// Tables are plain C arrays (calloc'ed, shrunk with realloc), so the records are trivially
// copyable: texts of fixed width are char arrays, and name is an owned heap copy (strdup2,
// released with free) or null until the language file has been read.
#pragma once

#include <cstdint>

#include "data/catalogue.h"

struct Material {
    uint16_t id; // 0 only in the terminator
    char* name;  // display name from the language file; owned
    uint16_t extra1;
    uint16_t density; // mass of a fully filled block
    uint16_t thermalConductivity;
    uint16_t heatCapacity;
    uint16_t meltingPoint; // whole degrees
    uint16_t boilingPoint; // whole degrees
    uint8_t extra2;
    uint8_t extra3;
    uint16_t extra4;
    uint16_t extra5;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t opacity;     // 255 opaque, below that translucent
    char soundClass[64]; // at most 63 characters
    char groups[4][32];  // up to four group names of at most 31 characters; "" when not given
};

// Records allocated by start-up for loading; the table is shrunk afterwards.
inline constexpr int MaterialsAllocated = 1024;
// The largest number of materials whose count (materials + 1) fits MaterialCount.
inline constexpr int MaxMaterials = 254;
inline constexpr const char* MaterialsFileName = "config/text/materials";

extern Material* MaterialsArray;
extern BlockGroup* GroupedMaterials;
extern uint16_t NumberOfMaterialGroups;

// Fills a zeroed table of MaterialsAllocated records from the materials file, from index 1, and
// writes the terminator. Returns the number of materials + 1 (the terminator's index), or 0 when
// the file cannot be opened, a line is broken or it holds more than MaxMaterials materials.
int LoadMaterials(Material* table);
// Start-up's materials step: allocates the table, loads it, stores the result in
// QuorvaneOptions.MaterialCount and shrinks the table to MaterialCount + 1 records.
// Returns 1, or 0 after the error "Unable to load Materials Array".
int InitializeMaterialsArray();
// Builds GroupedMaterials from the loaded, named table: group 0 "debug", group 1 "Common", then a
// group for every first group name not seen before; each material is listed in every group it
// names. Groups built earlier are released first. Returns 1.
int GroupMaterials();
// qsort comparison of two material indices (pointers to uint16_t) by display name (strcmp).
int MaterialAlphabetizeList(const void* a, const void* b);
// Releases the names and the table of MaterialsArray, and the material groups.
void ReleaseMaterials();
