// The heat engine: the start-up check for the melted (id 800), boiled (850) and solidified (900)
// components, and the once-per-second temperature pass, which leaves every block temperature as
// it is. Depends on core/options and data/components.
#pragma once

// 1 when the first ComponentCount entries of ComponentsArray hold all three phase components at
// indices other than 0, else 0.
int InitializeHeatEngine();
// The once-per-second temperature pass; changes nothing.
void CalculateTemperatureChanges();
