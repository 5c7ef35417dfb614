// Fuzz target for the materials catalogue. The input is written to config/text/materials and
// loaded the way start-up does (allocate, load, shrink); a loaded table must end with its
// terminator where the count says, hold no id 0 before it and only terminated text fields. The
// selection-screen groups are then built from it: every member is a material of the table, and
// every material is listed in the group its first group name made.
// Runs in the private directory of fuzz_common.h. Depends on data/materials and core/options.
#include <cstdint>
#include <cstring>

#include "core/options.h"
#include "data/materials.h"
#include "fuzz_common.h"

namespace {

bool Listed(const BlockGroup& group, uint16_t index) {
    for (uint16_t m = 0; m < group.count; m++)
        if (group.members[m] == index) return true;
    return false;
}

void CheckGroups(int materials) {
    FUZZ_CHECK(GroupMaterials());
    FUZZ_CHECK(NumberOfMaterialGroups >= 2);
    FUZZ_CHECK(strcmp(GroupedMaterials[0].name, "debug") == 0);
    FUZZ_CHECK(strcmp(GroupedMaterials[1].name, "Common") == 0);
    for (uint16_t g = 0; g < NumberOfMaterialGroups; g++) {
        const BlockGroup& group = GroupedMaterials[g];
        FUZZ_CHECK(group.count <= materials);
        for (uint16_t m = 0; m < group.count; m++)
            FUZZ_CHECK(group.members[m] >= 1 && group.members[m] <= materials);
    }
    for (int i = 1; i <= materials; i++) {
        const char* first = MaterialsArray[i].groups[0];
        if (first[0] == '\0') continue;
        bool found = false;
        for (uint16_t g = 0; g < NumberOfMaterialGroups && !found; g++)
            found = strcmp(GroupedMaterials[g].name, first) == 0 && Listed(GroupedMaterials[g], i);
        FUZZ_CHECK(found);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzDirectory(argc, argv);
    SetDefaultOptions(&QuorvaneOptions);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile(MaterialsFileName, data, size);
    QuorvaneOptions.MaterialCount = 0;
    if (InitializeMaterialsArray()) {
        const int count = QuorvaneOptions.MaterialCount;
        FUZZ_CHECK(count >= 1 && count <= MaxMaterials + 1);
        FUZZ_CHECK(MaterialsArray[count].id == 0);
        for (int i = 1; i < count; i++) {
            const Material& m = MaterialsArray[i];
            FUZZ_CHECK(m.id != 0 && m.name == nullptr);
            FUZZ_CHECK(Terminated(m.soundClass, sizeof m.soundClass));
            for (const char* group : m.groups)
                FUZZ_CHECK(Terminated(group, sizeof m.groups[0]));
        }
        CheckGroups(count - 1);
    }
    ReleaseMaterials();
    return 0;
}
