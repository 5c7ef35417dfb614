// The components catalogue; see components.h.
#include "data/components.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "data/catalogue.h"

Component* ComponentsArray = nullptr;
BlockGroup* GroupedComponents = nullptr;
uint16_t NumberOfComponentGroups = 0;

namespace {

constexpr int ComponentItems = 13;

// Warns that a word of the given line was longer than its field and has been cut.
void WarnCut(const char* what, int lineNumber, size_t kept) {
    Warn(std::string(what) + " too long in Components file on line " + std::to_string(lineNumber) +
         "; its first " + std::to_string(kept) + " characters are kept");
}

// Splits a group list at its first bar into the two group fields.
void ReadComponentGroups(std::string_view list, int lineNumber, Component* component) {
    size_t bar = list.find('|');
    std::string_view first = list.substr(0, bar);
    std::string_view second = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
    // A second bar ends the second name; anything after it is ignored.
    second = second.substr(0, second.find('|'));
    if (!CopyField(component->groups[0], sizeof component->groups[0], first)) {
        WarnCut("Group name", lineNumber, sizeof component->groups[0] - 1);
    }
    if (!CopyField(component->groups[1], sizeof component->groups[1], second)) {
        WarnCut("Group name", lineNumber, sizeof component->groups[1] - 1);
    }
}

// Reads the thirteen items of one component line; baseName receives the graphic's base name.
// False when the line does not hold them.
bool ReadComponentLine(const std::string& line, int lineNumber, Component* component, std::string* baseName) {
    std::vector<std::string_view> words = SplitWords(line);
    if (words.size() < ComponentItems) return false;
    static constexpr int integerWords[] = {0, 1, 2, 3, 4, 5, 6, 9, 11};
    int64_t v[ComponentItems] = {};
    for (int i : integerWords) {
        if (!ParseInteger(words[i], &v[i])) return false;
    }
    // Each value keeps the low bits of its field's width.
    component->id = static_cast<uint16_t>(v[0]);
    component->extra1 = static_cast<int32_t>(v[1]);
    component->extra2 = static_cast<uint16_t>(v[2]);
    component->extra3 = static_cast<uint16_t>(v[3]);
    component->lightRed = static_cast<uint8_t>(v[4]);
    component->lightGreen = static_cast<uint8_t>(v[5]);
    component->lightBlue = static_cast<uint8_t>(v[6]);
    *baseName = words[7];
    if (!CopyField(component->kind, sizeof component->kind, words[8])) {
        WarnCut("Kind", lineNumber, sizeof component->kind - 1);
    }
    component->variantOffset = static_cast<int8_t>(v[9]);
    if (!CopyField(component->extraText, sizeof component->extraText, words[10])) {
        WarnCut("Extra text", lineNumber, sizeof component->extraText - 1);
    }
    component->overlayOffset = static_cast<int8_t>(v[11]);
    ReadComponentGroups(words[12], lineNumber, component);
    return true;
}

// Loads the graphic of a component and, for drawing, culls it. False after the error that says why.
bool LoadGraphics(Component* component, const char* baseName, ComponentModels models) {
    const bool culled = models == ComponentModels::ForDrawing;
    component->graphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
    if (culled)
        component->culledGraphic =
            static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
    if (!component->graphic || (culled && !component->culledGraphic)) {
        return Error("Couldn't allocate enough memory for graphics data");
    }
    component->fillPercent = LoadComponentGraphic(component->graphic, baseName, &component->opaqueCount,
                                                  &component->translucentCount);
    if (component->fillPercent == 0) return Error("Couldn't load graphics file");
    if (culled)
        CullGraphicData(component->graphic, component->culledGraphic, &component->surfaceOpaqueCount,
                        &component->surfaceTranslucentCount);
    return true;
}

// Frees what a component owns and clears the record.
void ClearComponent(Component* component) {
    free(component->name);
    free(component->graphic);
    free(component->culledGraphic);
    *component = Component{};
}

// An offset that leads from index outside entries 1 to count is reported and replaced by 0.
void CheckOffset(int8_t* offset, const char* what, size_t index, int count, int lineNumber) {
    if (*offset == 0) return;
    long target = static_cast<long>(index) + *offset;
    if (target >= 1 && target <= count) return;
    Warn(std::string(what) + " " + std::to_string(*offset) + " in Components file on line " +
         std::to_string(lineNumber) + " points outside the table; it is taken as 0");
    *offset = 0;
}

} // namespace

int LoadComponents(ComponentModels models) {
    if (!ComponentsArray) return Error("Unable to allocate component graphic space.");
    FILE* file = fopen(ComponentsFileName, "rb");
    if (!file) return Error("Unable to open Components file");
    // The entry lines are gathered first, so that an oversized file is refused before any of its
    // models is loaded.
    std::vector<std::string> lines(1);
    std::vector<int> lineNumbers(1, 0);
    std::string line;
    int lineNumber = 0;
    while (ReadTextLine(file, &line)) {
        lineNumber++;
        if (IsCatalogueSkipLine(line)) continue;
        if (lines.size() > static_cast<size_t>(MaxComponents)) {
            fclose(file);
            InfoI("Error in Components file on line", lineNumber);
            return Error("Components file holds more than 16382 components, the most the table has room for");
        }
        lines.push_back(line);
        lineNumbers.push_back(lineNumber);
    }
    fclose(file);
    QuorvaneOptions.RockComponentIndex = 0;
    int count = static_cast<int>(lines.size()) - 1;
    std::string baseName;
    for (int i = 1; i <= count; i++) {
        Component* component = &ComponentsArray[i];
        bool read = ReadComponentLine(lines[i], lineNumbers[i], component, &baseName);
        if (!read || component->id == 0) {
            *component = Component{};
            InfoI("Error in Components file on line", lineNumbers[i]);
            return read ? Error("Component id 0 is reserved for the end of the table") : 0;
        }
        if (!LoadGraphics(component, baseName.c_str(), models)) {
            ClearComponent(component);
            return 0;
        }
        // The whole index is kept: the options field is 16 bits wide, so a rock component beyond
        // index 1023 is still found.
        if (component->id == RockComponentId) QuorvaneOptions.RockComponentIndex = static_cast<uint16_t>(i);
    }
    // Offsets may point forwards, so they are checked once the whole table is known.
    for (int i = 1; i <= count; i++) {
        Component* component = &ComponentsArray[i];
        CheckOffset(&component->variantOffset, "Variant offset", i, count, lineNumbers[i]);
        CheckOffset(&component->overlayOffset, "Overlay offset", i, count, lineNumbers[i]);
        component->overlayCode = component->overlayOffset != 0 ? 17 : 255;
    }
    ComponentsArray[count + 1] = Component{};
    return count + 1;
}

int InitializeComponentsArray(ComponentModels models) {
    ComponentsArray = static_cast<Component*>(calloc(ComponentsAllocated, sizeof(Component)));
    if (!ComponentsArray) return Error("Unable to allocate component graphic space.");
    QuorvaneOptions.ComponentCount = static_cast<uint16_t>(LoadComponents(models));
    if (QuorvaneOptions.ComponentCount == 0) return Error("Unable to load Components Array in main program");
    size_t records = static_cast<size_t>(QuorvaneOptions.ComponentCount) + 1;
    if (void* shrunk = realloc(ComponentsArray, records * sizeof(Component))) {
        ComponentsArray = static_cast<Component*>(shrunk);
    }
    return 1;
}

int ComponentAlphabetizeList(const void* a, const void* b) {
    const char* nameA = ComponentsArray[*static_cast<const uint16_t*>(a)].name;
    const char* nameB = ComponentsArray[*static_cast<const uint16_t*>(b)].name;
    return strcmp(nameA ? nameA : "", nameB ? nameB : "");
}

int GroupComponents() {
    size_t components = 0;
    while (ComponentsArray && ComponentsArray[components + 1].id != 0)
        components++;
    // Every component's first group name may create a group, variants' too; only components listed
    // in the selection screen (variant offset 0) become members, of their first and second group.
    return BuildBlockGroups(
        components, [](size_t i) -> const char* { return ComponentsArray[i].groups[0]; },
        [](size_t i, const char* name) {
            const Component& component = ComponentsArray[i];
            return component.variantOffset == 0 &&
                   (strcmp(component.groups[0], name) == 0 || strcmp(component.groups[1], name) == 0);
        },
        ComponentAlphabetizeList, "component", &GroupedComponents, &NumberOfComponentGroups);
}

void ReleaseComponents() {
    if (ComponentsArray) {
        // The terminator may carry a name too ("Unknown" for an id that no component has).
        size_t end = 1;
        while (ComponentsArray[end].id != 0)
            end++;
        for (size_t i = 0; i <= end; i++)
            ClearComponent(&ComponentsArray[i]);
        free(ComponentsArray);
    }
    ComponentsArray = nullptr;
    ReleaseBlockGroups(GroupedComponents, NumberOfComponentGroups);
    GroupedComponents = nullptr;
    NumberOfComponentGroups = 0;
}
