// The components catalogue: ComponentsArray read from "config/text/components" at start-up with
// the voxel model of every line, and its grouping for the block-selection screen
// (GroupedComponents). Index 0 of the table is empty; the table ends with an entry whose id is 0.
// Blocks and save files hold table indices; the language file and the components of fixed roles
// use ids. Depends on data/graphics3mp, data/materials (BlockGroup), core/log, core/options and
// core/util.
//
// Like the materials table, a plain C array of trivially copyable records: fixed-width texts are
// char arrays; name, graphic and culledGraphic are owned heap blocks (malloc/calloc, released
// with free).
#pragma once

#include <cstdint>

#include "data/graphics3mp.h"
#include "data/materials.h"

struct Component {
    uint16_t id; // 0 only in the terminator
    char* name;  // display name from the language file; owned
    int32_t extra1;
    uint16_t extra2;
    uint16_t extra3;
    uint8_t fillPercent;              // share of the 4096 voxels filled, 1 to 100
    uint16_t surfaceOpaqueCount;      // opaque voxels kept in culledGraphic
    uint16_t surfaceTranslucentCount; // translucent voxels kept in culledGraphic
    uint16_t opaqueCount;             // opaque voxels of the whole graphic
    uint16_t translucentCount;        // translucent voxels of the whole graphic
    GraphicVoxel* graphic;            // 4096 entries; owned
    GraphicVoxel* culledGraphic;      // 4096 entries with skip counts; owned
    uint8_t lightRed;                 // emitted light; all three 0: none
    uint8_t lightGreen;
    uint8_t lightBlue;
    char kind[64];        // behaviour class, at most 63 characters
    char extraText[128];  // at most 127 characters
    int8_t variantOffset; // 0: listed in the selection screen; else the base is at index + offset
    char groups[2][32];   // first and second group names, at most 31 characters; "" when not given
    int8_t overlayOffset; // animation: next frame at index + offset; negative closes the ring
    uint8_t overlayCode;  // 17 when overlayOffset is not 0, else 255; bits 0-6: frame duration
};

// Records allocated by start-up for loading; the table is shrunk afterwards.
inline constexpr int ComponentsAllocated = 16384;
// The largest number of components the allocated table holds with index 0 and the terminator.
inline constexpr int MaxComponents = ComponentsAllocated - 2;
inline constexpr const char* ComponentsFileName = "config/text/components";

// Component ids with fixed roles.
inline constexpr uint16_t MeltedComponentId = 800;
inline constexpr uint16_t BoiledComponentId = 850;
inline constexpr uint16_t SolidifiedComponentId = 900;
inline constexpr uint16_t RockComponentId = 215; // the first of five consecutive rock components

extern Component* ComponentsArray;
extern BlockGroup* GroupedComponents;
extern uint16_t NumberOfComponentGroups;

// What a load keeps of each model: the graphic and its culled copy, which drawing needs, or the
// graphic alone (culledGraphic null, the surface counts 0) for a tool that never draws and only
// reads masses and whether a block is described.
enum class ComponentModels { ForDrawing, GraphicOnly };

// Fills the zeroed ComponentsArray (ComponentsAllocated records) from the components file, from
// index 1, loading (and, for drawing, culling) each line's graphic, and writes the terminator. Sets
// QuorvaneOptions.RockComponentIndex for the component with id 215. Returns the number of
// components + 1, or 0 when the file cannot be opened, a line is broken, a graphic cannot be
// loaded or the file holds more than MaxComponents components.
int LoadComponents(ComponentModels models = ComponentModels::ForDrawing);
// Start-up's components step: allocates ComponentsArray, loads it, stores the result in
// QuorvaneOptions.ComponentCount and shrinks the table to ComponentCount + 1 records. Returns 1,
// or 0 after the error "Unable to allocate component graphic space." or "Unable to load
// Components Array in main program".
int InitializeComponentsArray(ComponentModels models = ComponentModels::ForDrawing);
// Builds GroupedComponents like GroupMaterials: every component's first group name may create a
// group, but only components whose variantOffset is 0 are listed (under their first and second
// group names). Groups built earlier are released first. Returns 1.
int GroupComponents();
// qsort comparison of two component indices (pointers to uint16_t) by display name (strcmp).
int ComponentAlphabetizeList(const void* a, const void* b);
// Releases names, graphics and the table of ComponentsArray, and the component groups.
void ReleaseComponents();
