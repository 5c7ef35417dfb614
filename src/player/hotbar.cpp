// The hotbar; see hotbar.h.
#include "player/hotbar.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/log.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/tables.h"

// Keeps nine remembered blocks in step with the block in the player's hand and carries them
// between runs as a line-based text file. Loading starts from defaults and lets each valid line
// replace its part, so a damaged line costs only itself; saving builds the whole text in memory
// before touching the disk. StartHotbar moves data from the file to PlayerHotbar, the selection
// groups and the hand, and KeepHotbar takes it back the other way. Both need the material and
// component catalogues loaded first, because slots are checked against them and the open groups
// live in their arrays.
Hotbar PlayerHotbar;

namespace {

constexpr const char* Header = "QuorvaneShip hotbar 1";
constexpr const char* ComponentGroupKey = "component-group";
constexpr const char* MaterialGroupKey = "material-group";

// A whole decimal number in [low, high] and nothing else.
bool Number(const std::string& word, int low, int high, int* out) {
    // The range is checked on the 64-bit value, before narrowing, so 4294967297 cannot pass as 1.
    // On failure out keeps its old value.
    int64_t value = 0;
    if (!ParseInteger(word, &value) || value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
}

void Append(std::string* warning, const std::string& text) {
    if (!warning) return;
    if (!warning->empty()) *warning += "; ";
    *warning += text;
}

// "slot N material component rotation spin": the slot's index and contents, or false.
bool ParseSlot(std::istringstream& words, int* index, HotbarSlot* slot) {
    // The outputs are written only after every field has passed, so a refused line leaves the
    // caller's slot untouched.
    std::string fields[5], extra;
    for (std::string& f : fields)
        if (!(words >> f)) return false;
    // A sixth word makes the line broken rather than being ignored.
    if (words >> extra) return false;
    int n = 0, material = 0, component = 0, rotation = 0, spin = 0;
    if (!Number(fields[0], 1, HotbarSlots, &n) || !Number(fields[1], 1, 65535, &material) ||
        !Number(fields[2], 1, 65535, &component) || !Number(fields[3], 0, 6, &rotation) ||
        !Number(fields[4], 0, 3, &spin))
        return false;
    *index = n - 1;
    slot->Material = static_cast<uint16_t>(material);
    slot->Component = static_cast<uint16_t>(component);
    slot->Rotation = static_cast<uint8_t>(rotation);
    // Spin has meaning only with a facing: "slot 3 5 7 0 2" gives index 2, material 5, component
    // 7, rotation 0 and spin 0.
    slot->Spin = static_cast<uint8_t>(rotation == 0 ? 0 : spin);
    return true;
}

// The rest of a line after its key and one space: a group name, which may hold spaces.
std::string RestOfLine(const std::string& line, const char* key) {
    // Counts from the start of the line, so the key must stand in the first column.
    // "material-group" has 14 characters, so the name begins at offset 15.
    const size_t start = std::strlen(key) + 1;
    return line.size() > start ? line.substr(start) : std::string();
}

} // namespace

Block SlotBlock(const HotbarSlot& slot) {
    Block block{};
    block.Kind = KindIntact;
    block.Material = slot.Material;
    block.Component = slot.Component;
    block.Rotation = slot.Rotation & 7;
    block.Spin = slot.Rotation == 0 ? 0 : (slot.Spin & 3);
    return block;
}

void FillCurrentSlot(Hotbar* hotbar, const Block& held) {
    // An out-of-range Current falls back to the first slot before it is used as an index.
    if (hotbar->Current < 0 || hotbar->Current >= HotbarSlots) hotbar->Current = 0;
    HotbarSlot& slot = hotbar->Slots[hotbar->Current];
    slot.Material = held.Material;
    slot.Component = held.Component;
    slot.Rotation = held.Rotation;
    slot.Spin = held.Rotation == 0 ? 0 : held.Spin;
}

bool ChooseHotbarSlot(Hotbar* hotbar, int index, Block* held) {
    if (index < 0 || index >= HotbarSlots) return false;
    // Must run before Current moves, or the held block would overwrite the slot being chosen. It
    // also makes choosing the current slot again hand back the same block.
    FillCurrentSlot(hotbar, *held);
    hotbar->Current = index;
    const Block chosen = SlotBlock(hotbar->Slots[index]);
    // Copied field by field so that whatever else the held block carries stays as it was.
    held->Kind = chosen.Kind;
    held->Material = chosen.Material;
    held->Component = chosen.Component;
    held->Rotation = chosen.Rotation;
    held->Spin = chosen.Spin;
    return true;
}

std::string HotbarText(const Hotbar& hotbar) {
    std::string text = std::string(Header) + "\n";
    text += "current " + std::to_string(hotbar.Current + 1) + "\n";
    for (int i = 0; i < HotbarSlots; i++) {
        const HotbarSlot& s = hotbar.Slots[i];
        char line[96];
        // The longest possible line, with 65535 twice and 255 twice, takes 27 characters and fits
        // easily.
        std::snprintf(line, sizeof line, "slot %d %u %u %u %u\n", i + 1, s.Material, s.Component, s.Rotation,
                      s.Spin);
        text += line;
    }
    for (const std::string& name : hotbar.OpenComponentGroups)
        text += std::string(ComponentGroupKey) + " " + name + "\n";
    for (const std::string& name : hotbar.OpenMaterialGroups)
        text += std::string(MaterialGroupKey) + " " + name + "\n";
    return text;
}

bool LoadHotbar(Hotbar* hotbar, const char* path, std::string* warning) {
    *hotbar = Hotbar{};
    // With an error code the check does not throw. A failed lookup sets it, so it is not taken for
    // a first start and goes on to the open below.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing) && !missing) return true; // first start: the defaults
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Append(warning, std::string("cannot read ") + path + ", the slots start empty");
        return false;
    }
    std::string line;
    if (!std::getline(file, line) || line != Header) {
        Append(warning, std::string(path) + " is not a hotbar file, the slots start empty");
        return false;
    }
    bool whole = true;
    int number = 1;
    while (std::getline(file, line)) {
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        const std::string where = std::string(path) + " line " + std::to_string(number);
        if (key == "current") {
            std::string value, extra;
            int current = 0;
            if ((words >> value) && !(words >> extra) && Number(value, 1, HotbarSlots, &current)) {
                hotbar->Current = current - 1;
                continue;
            }
        } else if (key == "slot") {
            int index = 0;
            HotbarSlot slot;
            if (ParseSlot(words, &index, &slot)) {
                // ParseSlot checks only number ranges. An undescribed block leaves the default set
                // at the top, and the line is not reported a second time as broken.
                if (MaterialDescribed(slot.Material) && ComponentDescribed(slot.Component)) {
                    hotbar->Slots[index] = slot;
                } else {
                    Append(warning, where + ": no such material or component, slot " +
                                        std::to_string(index + 1) + " starts empty");
                    whole = false;
                }
                continue;
            }
        } else if (key == ComponentGroupKey || key == MaterialGroupKey) {
            std::string name = RestOfLine(line, key.c_str());
            if (!name.empty() && name.size() < 64) {
                (key == ComponentGroupKey ? hotbar->OpenComponentGroups : hotbar->OpenMaterialGroups)
                    .push_back(name);
                continue;
            }
        }
        // Reached by unknown keys and by known keys with bad values; reading goes on with the next
        // line.
        Append(warning, where + " is broken and was skipped");
        whole = false;
    }
    return whole;
}

bool SaveHotbar(const Hotbar& hotbar, const char* path) {
    const std::string temporary = std::string(path) + ".tmp";
    const std::string text = HotbarText(hotbar);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing flushes buffered data and can fail even after a full write, so the rename waits for
    // both results.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> OpenGroupNames(const BlockGroup* groups, uint16_t count) {
    std::vector<std::string> names;
    for (uint16_t g = 0; groups && g < count; g++)
        if ((groups[g].expanded & 1) && groups[g].name) names.emplace_back(groups[g].name);
    return names;
}

// Only bit 0 changes: an expanded value of 6 becomes 7 when named, and 7 becomes 6 when not.
void OpenNamedGroups(BlockGroup* groups, uint16_t count, const std::vector<std::string>& names) {
    for (uint16_t g = 0; groups && g < count; g++) {
        bool open = false;
        for (const std::string& name : names)
            open = open || (groups[g].name && name == groups[g].name);
        groups[g].expanded =
            static_cast<uint8_t>(open ? (groups[g].expanded | 1) : (groups[g].expanded & ~1));
    }
}

void StartHotbar(Block* held) {
    std::string warning;
    // A failed load still leaves a usable hotbar, so the steps below run either way.
    if (!LoadHotbar(&PlayerHotbar, HotbarFileName, &warning)) Warn(("Hotbar: " + warning).c_str());
    OpenNamedGroups(GroupedComponents, NumberOfComponentGroups, PlayerHotbar.OpenComponentGroups);
    OpenNamedGroups(GroupedMaterials, NumberOfMaterialGroups, PlayerHotbar.OpenMaterialGroups);
    const Block chosen = SlotBlock(PlayerHotbar.Slots[PlayerHotbar.Current]);
    held->Kind = chosen.Kind;
    held->Material = chosen.Material;
    held->Component = chosen.Component;
    held->Rotation = chosen.Rotation;
    held->Spin = chosen.Spin;
}

// Slot choices and picks call this at once. A wheel turn only fills the slot in memory, so it
// reaches the file with the next call here.
void KeepHotbar(const Block& held) {
    FillCurrentSlot(&PlayerHotbar, held);
    PlayerHotbar.OpenComponentGroups = OpenGroupNames(GroupedComponents, NumberOfComponentGroups);
    PlayerHotbar.OpenMaterialGroups = OpenGroupNames(GroupedMaterials, NumberOfMaterialGroups);
    if (!SaveHotbar(PlayerHotbar, HotbarFileName))
        Warn((std::string("Could not write ") + HotbarFileName).c_str());
}
