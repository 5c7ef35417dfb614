// Whether the loaded catalogues describe a block: its Material and Component are indices of real
// entries of MaterialsArray and ComponentsArray (1 up to the terminator's index, which the options
// record holds as MaterialCount and ComponentCount) and its Rotation names one of the six faces.
//
// A ship can hold blocks the tables do not describe (a save written with other catalogues, a
// corrupt file). Every reader of the ship model treats such a block alike: it is present (its
// cell is occupied) but see-through: it is not solid and hides nothing, has no voxels, emits no
// light and has no mass. Its stored values are never changed, so a save writes them back as read.
// Every reader makes this one test before it indexes a table or a graphic.
// Depends on core/options, data/materials, data/components and ship/world.
#pragma once

#include <cstdint>

#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/world.h"

// True when material is the index of a loaded material (never the empty entry 0 or the terminator).
inline bool MaterialDescribed(uint16_t material) {
    return material >= 1 && material < QuorvaneOptions.MaterialCount && MaterialsArray != nullptr;
}

// True when component is the index of a loaded component that has its voxel graphic.
inline bool ComponentDescribed(uint16_t component) {
    return component >= 1 && component < QuorvaneOptions.ComponentCount && ComponentsArray != nullptr &&
           ComponentsArray[component].graphic != nullptr;
}

// True for the six facings 1..6; other values map no voxel.
inline bool RotationDescribed(uint8_t rotation) {
    return rotation >= 1 && rotation <= 6;
}

// True when the tables describe the block: material, component and facing.
inline bool BlockDescribed(const Block& block) {
    return MaterialDescribed(block.Material) && ComponentDescribed(block.Component) &&
           RotationDescribed(block.Rotation);
}

// True when the block is a light source: present, described, and its component has a light colour.
inline bool BlockEmitsLight(const Block& block) {
    if (block.Kind == KindEmpty || !BlockDescribed(block)) return false;
    const Component& c = ComponentsArray[block.Component];
    return c.lightRed != 0 || c.lightGreen != 0 || c.lightBlue != 0;
}

// An object of several blocks: its size in cells along x, y and z. Its parts are consecutive
// components from the one the object starts with.
struct ObjectSize {
    int X, Y, Z;
};

// The size of the object a component id starts (a cryopod, a door or an airlock, a heart), or
// {1, 1, 1} for a component that is a single block.
inline ObjectSize ComponentObjectSize(uint16_t id) {
    switch (id) {
    case 30:
        return {1, 1, 2};
    case 120:
    case 122:
    case 124:
        return {1, 2, 1};
    case 350:
        return {2, 2, 2};
    default:
        return {1, 1, 1};
    }
}

// True when the component id starts an object of several blocks.
inline bool ComponentStartsObject(uint16_t id) {
    const ObjectSize s = ComponentObjectSize(id);
    return s.X * s.Y * s.Z > 1;
}
