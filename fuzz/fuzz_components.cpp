// Fuzz target for the components catalogue. The input is written to config/text/components and
// loaded the way start-up does (allocate, load with every line's model, shrink), against a fixed
// set of models in config/graphics/components/: whole, one voxel, translucent, a ball with a
// hidden core, one cut short, one of another version and size, an empty one and one that is no
// model at all. A loaded table must end with its terminator where the count says, with every
// entry's graphics, counts, offsets, animation code and text fields in range and the rock index
// on the last component with id 215; the selection-screen groups built from it list only
// components of their own and every one under its first group name.
// Runs in the private directory of fuzz_common.h. Depends on data/components, data/graphics3mp
// and core/options.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/options.h"
#include "data/components.h"
#include "fuzz_common.h"

namespace {

// The bytes of a 3MP model: header (version, sizes, three unused words, compression flag), then
// count voxels of bytes blue, green, red, alpha from rule.
template <typename Rule>
std::string Model(Rule rule, int count = GraphicVoxelCount, uint32_t version = 2, uint32_t side = 16,
                  const char* magic = "3MP") {
    std::string bytes(magic, 3);
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    for (uint32_t v : {version, side, side, side, 0u, 0u, 0u})
        put(v);
    bytes.push_back('\0');
    for (int i = 0; i < count; i++)
        put(rule(i & 15, (i >> 4) & 15, i >> 8));
    return bytes;
}

void WriteModel(const char* name, const std::string& bytes) {
    WriteFuzzFile(std::string("config/graphics/components/") + name + ".3mp", bytes.data(), bytes.size());
}

void WriteModels() {
    const uint32_t opaque = 0xFF405060u, translucent = 0x80A0B0C0u;
    WriteModel("cube", Model([&](int, int, int) { return opaque; }));
    WriteModel("dot", Model([&](int x, int y, int z) { return x + y + z == 0 ? opaque : 0u; }));
    WriteModel("half", Model([&](int, int y, int) { return y < 8 ? translucent : 0u; }));
    WriteModel("ball", Model([&](int x, int y, int z) {
                   int dx = 2 * x - 15, dy = 2 * y - 15, dz = 2 * z - 15;
                   return dx * dx + dy * dy + dz * dz < 196 ? opaque : 0u;
               }));
    WriteModel("short", Model([&](int, int, int z) { return z == 0 ? opaque : translucent; }, 300));
    WriteModel("old", Model([&](int x, int, int) { return x < 4 ? opaque : 0u; }, GraphicVoxelCount, 1, 8));
    WriteModel("empty", Model([](int, int, int) { return 0u; }));
    WriteModel("bad", Model([&](int, int, int) { return opaque; }, 16, 2, 16, "PNG"));
}

bool Listed(const BlockGroup& group, uint16_t index) {
    for (uint16_t m = 0; m < group.count; m++)
        if (group.members[m] == index) return true;
    return false;
}

void CheckTable(int count) {
    FUZZ_CHECK(count >= 1 && count <= MaxComponents + 1);
    FUZZ_CHECK(ComponentsArray[count].id == 0);
    uint16_t rock = 0;
    for (int i = 1; i < count; i++) {
        const Component& c = ComponentsArray[i];
        FUZZ_CHECK(c.id != 0 && c.name == nullptr);
        FUZZ_CHECK(c.graphic && c.culledGraphic);
        FUZZ_CHECK(c.fillPercent >= 1 && c.fillPercent <= 100);
        FUZZ_CHECK(c.opaqueCount + c.translucentCount <= GraphicVoxelCount);
        FUZZ_CHECK(c.surfaceOpaqueCount <= c.opaqueCount && c.surfaceTranslucentCount <= c.translucentCount);
        for (int8_t offset : {c.variantOffset, c.overlayOffset})
            FUZZ_CHECK(offset == 0 || (i + offset >= 1 && i + offset < count));
        FUZZ_CHECK(c.overlayCode == (c.overlayOffset != 0 ? 17 : 255));
        FUZZ_CHECK(Terminated(c.kind, sizeof c.kind) && Terminated(c.extraText, sizeof c.extraText));
        FUZZ_CHECK(Terminated(c.groups[0], sizeof c.groups[0]) &&
                   Terminated(c.groups[1], sizeof c.groups[1]));
        if (c.id == RockComponentId) rock = static_cast<uint16_t>(i);
    }
    FUZZ_CHECK(QuorvaneOptions.RockComponentIndex == rock);
}

void CheckGroups(int components) {
    FUZZ_CHECK(GroupComponents());
    FUZZ_CHECK(NumberOfComponentGroups >= 2);
    for (uint16_t g = 0; g < NumberOfComponentGroups; g++) {
        const BlockGroup& group = GroupedComponents[g];
        for (uint16_t m = 0; m < group.count; m++) {
            uint16_t index = group.members[m];
            FUZZ_CHECK(index >= 1 && index <= components);
            FUZZ_CHECK(ComponentsArray[index].variantOffset == 0);
        }
    }
    for (int i = 1; i <= components; i++) {
        const Component& c = ComponentsArray[i];
        if (c.variantOffset != 0 || c.groups[0][0] == '\0') continue;
        bool found = false;
        for (uint16_t g = 0; g < NumberOfComponentGroups && !found; g++)
            found = strcmp(GroupedComponents[g].name, c.groups[0]) == 0 && Listed(GroupedComponents[g], i);
        FUZZ_CHECK(found);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzDirectory(argc, argv);
    SetDefaultOptions(&QuorvaneOptions);
    WriteModels();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile(ComponentsFileName, data, size);
    QuorvaneOptions.ComponentCount = 0;
    QuorvaneOptions.RockComponentIndex = 0;
    if (InitializeComponentsArray()) {
        CheckTable(QuorvaneOptions.ComponentCount);
        CheckGroups(QuorvaneOptions.ComponentCount - 1);
    }
    ReleaseComponents();
    return 0;
}
