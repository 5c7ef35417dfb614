// The materials catalogue; see materials.h.
#include "data/materials.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "data/catalogue.h"

Material* MaterialsArray = nullptr;
BlockGroup* GroupedMaterials = nullptr;
uint16_t NumberOfMaterialGroups = 0;

namespace {

// Integers at the start of a material line, then the sound class and the group list.
constexpr int MaterialIntegers = 15;
constexpr size_t GroupListLength = 127;

// Warns that a word of the given line was longer than its field and has been cut.
void WarnCut(const char* what, int lineNumber, size_t kept) {
    Warn(std::string(what) + " too long in Materials file on line " + std::to_string(lineNumber) +
         "; its first " + std::to_string(kept) + " characters are kept");
}

// Splits a group list at its bars into the four group fields; a fifth and later name is ignored.
void ReadMaterialGroups(std::string_view list, int lineNumber, Material* material) {
    if (list.size() > GroupListLength) {
        WarnCut("Group list", lineNumber, GroupListLength);
        list = list.substr(0, GroupListLength);
    }
    for (int slot = 0; slot < 4; slot++) {
        size_t bar = list.find('|');
        std::string_view name = list.substr(0, bar);
        if (!CopyField(material->groups[slot], sizeof material->groups[slot], name)) {
            WarnCut("Group name", lineNumber, sizeof material->groups[slot] - 1);
        }
        if (bar == std::string_view::npos) break;
        list = list.substr(bar + 1);
    }
}

// Reads one material line into material. False when it does not hold the 17 items.
bool ReadMaterialLine(const std::string& line, int lineNumber, Material* material) {
    std::vector<std::string_view> words = SplitWords(line);
    if (words.size() < MaterialIntegers + 2) return false;
    int64_t v[MaterialIntegers];
    for (int i = 0; i < MaterialIntegers; i++) {
        if (!ParseInteger(words[i], &v[i])) return false;
    }
    // Each value keeps the low bits of its field's width.
    material->id = static_cast<uint16_t>(v[0]);
    material->extra1 = static_cast<uint16_t>(v[1]);
    material->density = static_cast<uint16_t>(v[2]);
    material->thermalConductivity = static_cast<uint16_t>(v[3]);
    material->heatCapacity = static_cast<uint16_t>(v[4]);
    material->meltingPoint = static_cast<uint16_t>(v[5]);
    material->boilingPoint = static_cast<uint16_t>(v[6]);
    material->extra2 = static_cast<uint8_t>(v[7]);
    material->extra3 = static_cast<uint8_t>(v[8]);
    material->extra4 = static_cast<uint16_t>(v[9]);
    material->extra5 = static_cast<uint16_t>(v[10]);
    material->red = static_cast<uint8_t>(v[11]);
    material->green = static_cast<uint8_t>(v[12]);
    material->blue = static_cast<uint8_t>(v[13]);
    material->opacity = static_cast<uint8_t>(v[14]);
    if (!CopyField(material->soundClass, sizeof material->soundClass, words[15])) {
        WarnCut("Sound class", lineNumber, sizeof material->soundClass - 1);
    }
    ReadMaterialGroups(words[16], lineNumber, material);
    return true;
}

} // namespace

int LoadMaterials(Material* table) {
    FILE* file = fopen(MaterialsFileName, "rb");
    if (!file) return Error("Unable to open Materials file");
    std::string line;
    int lineNumber = 0;
    int count = 0;
    while (ReadTextLine(file, &line)) {
        lineNumber++;
        if (IsCatalogueSkipLine(line)) continue;
        if (count == MaxMaterials) {
            fclose(file);
            InfoI("Error in Materials file on line", lineNumber);
            return Error("Materials file holds more than 254 materials, the most the table can count");
        }
        Material* material = &table[count + 1];
        if (!ReadMaterialLine(line, lineNumber, material)) {
            fclose(file);
            *material = Material{};
            InfoI("Error in Materials file on line", lineNumber);
            return 0;
        }
        if (material->id == 0) {
            fclose(file);
            *material = Material{};
            InfoI("Error in Materials file on line", lineNumber);
            return Error("Material id 0 is reserved for the end of the table");
        }
        count++;
    }
    fclose(file);
    table[count + 1] = Material{};
    return count + 1;
}

int InitializeMaterialsArray() {
    MaterialsArray = static_cast<Material*>(calloc(MaterialsAllocated, sizeof(Material)));
    if (!MaterialsArray) return Error("Unable to load Materials Array");
    QuorvaneOptions.MaterialCount = static_cast<uint8_t>(LoadMaterials(MaterialsArray));
    // A file without a single material leaves nothing to build with: it is as broken as a bad line.
    if (QuorvaneOptions.MaterialCount == 1) {
        QuorvaneOptions.MaterialCount = 0;
        Error("The Materials file holds no materials");
    }
    if (QuorvaneOptions.MaterialCount == 0) return Error("Unable to load Materials Array");
    size_t records = static_cast<size_t>(QuorvaneOptions.MaterialCount) + 1;
    if (void* shrunk = realloc(MaterialsArray, records * sizeof(Material))) {
        MaterialsArray = static_cast<Material*>(shrunk);
    }
    return 1;
}

int MaterialAlphabetizeList(const void* a, const void* b) {
    const char* nameA = MaterialsArray[*static_cast<const uint16_t*>(a)].name;
    const char* nameB = MaterialsArray[*static_cast<const uint16_t*>(b)].name;
    return strcmp(nameA ? nameA : "", nameB ? nameB : "");
}

int GroupMaterials() {
    size_t materials = 0;
    while (MaterialsArray && MaterialsArray[materials + 1].id != 0)
        materials++;
    // Only the first group slot creates groups; a material is listed in every group it names.
    return BuildBlockGroups(
        materials, [](size_t i) -> const char* { return MaterialsArray[i].groups[0]; },
        [](size_t i, const char* name) {
            for (const char* group : MaterialsArray[i].groups)
                if (strcmp(group, name) == 0) return true;
            return false;
        },
        MaterialAlphabetizeList, "material", &GroupedMaterials, &NumberOfMaterialGroups);
}

void ReleaseMaterials() {
    if (MaterialsArray) {
        // The terminator may carry a name too ("Unknown" for an id that no material has).
        size_t end = 1;
        while (MaterialsArray[end].id != 0)
            end++;
        for (size_t i = 0; i <= end; i++)
            free(MaterialsArray[i].name);
        free(MaterialsArray);
    }
    MaterialsArray = nullptr;
    ReleaseBlockGroups(GroupedMaterials, NumberOfMaterialGroups);
    GroupedMaterials = nullptr;
    NumberOfMaterialGroups = 0;
}
