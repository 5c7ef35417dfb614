// Catalogues held in memory for the tests of ship-wide work (saves, asteroids): opaque materials
// 1..m with the densities given, and one component per id given, in that order from index 1, each
// half filled with empty models. They replace MaterialsArray, ComponentsArray and their counts
// while they live.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"

class MemoryCatalogues {
  public:
    MemoryCatalogues(int materials, const std::vector<uint16_t>& ids,
                     const std::function<uint16_t(int)>& density)
        : components_(static_cast<int>(ids.size())) {
        MaterialsArray = static_cast<Material*>(calloc(static_cast<size_t>(materials) + 2, sizeof(Material)));
        for (int i = 1; i <= materials; i++) {
            MaterialsArray[i].id = static_cast<uint16_t>(i);
            MaterialsArray[i].density = density(i);
            MaterialsArray[i].opacity = 255;
        }
        ComponentsArray = static_cast<Component*>(calloc(ids.size() + 2, sizeof(Component)));
        for (int i = 1; i <= components_; i++) {
            Component& c = ComponentsArray[i];
            c.id = ids[static_cast<size_t>(i - 1)];
            c.fillPercent = 50;
            c.graphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
            c.culledGraphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
        }
        QuorvaneOptions.MaterialCount = static_cast<uint8_t>(materials + 1);
        QuorvaneOptions.ComponentCount = static_cast<uint16_t>(components_ + 1);
    }
    ~MemoryCatalogues() {
        for (int i = 1; i <= components_; i++) {
            free(ComponentsArray[i].graphic);
            free(ComponentsArray[i].culledGraphic);
        }
        free(ComponentsArray);
        free(MaterialsArray);
        ComponentsArray = nullptr;
        MaterialsArray = nullptr;
        QuorvaneOptions.MaterialCount = 0;
        QuorvaneOptions.ComponentCount = 0;
    }
    MemoryCatalogues(const MemoryCatalogues&) = delete;
    MemoryCatalogues& operator=(const MemoryCatalogues&) = delete;

    // Makes the component at index emit white light of that level.
    static void MakeLamp(int index, uint8_t level) {
        Component& c = ComponentsArray[index];
        c.lightRed = c.lightGreen = c.lightBlue = level;
    }

  private:
    int components_;
};
