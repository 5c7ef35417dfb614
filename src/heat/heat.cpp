// The heat engine; see heat.h.
#include "heat/heat.h"

#include <cstdint>

#include "core/options.h"
#include "data/components.h"

int InitializeHeatEngine() {
    uint16_t count = QuorvaneOptions.ComponentCount;
    if (count == 0 || !ComponentsArray) return 0;
    uint16_t melted = 0, solidified = 0, boiled = 0;
    // A later match replaces an earlier one; index 0 holds no component and counts as not found.
    for (uint16_t i = 0; i < count; i++) {
        uint16_t id = ComponentsArray[i].id;
        if (id == MeltedComponentId) melted = i;
        if (id == SolidifiedComponentId) solidified = i;
        if (id == BoiledComponentId) boiled = i;
    }
    return melted != 0 && solidified != 0 && boiled != 0 ? 1 : 0;
}

void CalculateTemperatureChanges() {}
