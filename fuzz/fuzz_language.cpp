// Fuzz target for the language file. The input is written to config/language/english and read
// against small catalogues held in memory (materials 1-40; components 1-60, the rocks, an
// animation, the fixed-role ids, variants of one and two steps and a pair of variants that point
// at each other). Afterwards every GUI line and every material and component has a text, no GUI
// line is longer than is kept, and the selection-screen groups sort by the names. The tutorial is
// then run over the same file, each step advanced at once: its wrapped lines must fit their
// buffers, what it waits for must be a known action, and a component put in the player's hand
// must be one of the table. Reading the file a second time over what the first gave changes nothing.
// Runs in the private directory of fuzz_common.h. Depends on data/language, gui/tutorial, the
// catalogues, core/options and player/player.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "data/components.h"
#include "data/language.h"
#include "data/materials.h"
#include "fuzz_common.h"
#include "gui/tutorial.h"
#include "player/player.h"

namespace {

constexpr int Materials = 40;

void InstallCatalogues() {
    MaterialsArray = static_cast<Material*>(calloc(Materials + 2, sizeof(Material)));
    for (int i = 1; i <= Materials; i++) {
        MaterialsArray[i].id = static_cast<uint16_t>(i);
        strcpy(MaterialsArray[i].groups[0], i % 3 ? "Metals" : "Glass");
    }
    QuorvaneOptions.MaterialCount = Materials + 1;

    uint16_t ids[80];
    int count = 0;
    for (int id = 1; id <= 60; id++)
        ids[count++] = static_cast<uint16_t>(id);
    for (uint16_t id : {215, 216, 217, 218, 219, 300, 301, 302, 800, 850, 900, 1000, 1001})
        ids[count++] = id;
    ComponentsArray = static_cast<Component*>(calloc(count + 2, sizeof(Component)));
    for (int i = 1; i <= count; i++) {
        Component& c = ComponentsArray[i];
        c.id = ids[i - 1];
        // Every fifth of the first sixty is a variant of the one before, every tenth of the two before.
        if (i <= 60 && i % 5 == 0) c.variantOffset = -1;
        if (i <= 60 && i % 10 == 0) c.variantOffset = -2;
        strcpy(c.groups[0], i % 2 ? "Hull" : "Lights");
    }
    ComponentsArray[count - 1].variantOffset = 1;
    ComponentsArray[count].variantOffset = -1;
    QuorvaneOptions.ComponentCount = static_cast<uint16_t>(count + 1);
}

void CheckTexts() {
    for (const char* line : LanguageArray) {
        FUZZ_CHECK(line != nullptr);
        FUZZ_CHECK(strlen(line) <= static_cast<size_t>(LanguageLineLength));
    }
    FUZZ_CHECK(LanguageArray[0][0] == '\0');
    for (int i = 1; i < QuorvaneOptions.MaterialCount; i++)
        FUZZ_CHECK(MaterialsArray[i].name != nullptr);
    for (int i = 1; i < QuorvaneOptions.ComponentCount; i++)
        FUZZ_CHECK(ComponentsArray[i].name != nullptr);
    FUZZ_CHECK(GroupMaterials() && GroupComponents());
}

// Every text TextLoad gives: the GUI lines, then the material and component names.
std::vector<std::string> Texts() {
    std::vector<std::string> texts(LanguageArray, LanguageArray + LanguageLines);
    for (int i = 1; i <= QuorvaneOptions.MaterialCount; i++)
        texts.push_back(MaterialsArray[i].name ? MaterialsArray[i].name : "(none)");
    for (int i = 1; i <= QuorvaneOptions.ComponentCount; i++)
        texts.push_back(ComponentsArray[i].name ? ComponentsArray[i].name : "(none)");
    return texts;
}

void CheckTutorialStep(const Player& player) {
    const TutorialRecord& t = TutorialData;
    FUZZ_CHECK(t.LineCount <= TutorialLines);
    for (int i = 0; i < t.LineCount; i++)
        FUZZ_CHECK(Terminated(t.Lines[i], TutorialLineLength));
    FUZZ_CHECK(t.WaitFor <= TutorialWaitUse);
    FUZZ_CHECK(player.HeldBlock.Component < QuorvaneOptions.ComponentCount);
}

void RunTutorial(size_t size) {
    Player player{};
    StartTutorial();
    FUZZ_CHECK(QuorvaneOptions.Tutorial == (TutorialData.File != nullptr));
    // Every step reads at least one line or ends the tutorial.
    for (size_t step = 0; TutorialData.File && step <= size + 1; step++) {
        AdvanceTutorial(&player);
        CheckTutorialStep(player);
    }
    FUZZ_CHECK(TutorialData.File == nullptr || QuorvaneOptions.Tutorial);
    EndTutorial();
    FUZZ_CHECK(!QuorvaneOptions.Tutorial && !TutorialData.File);
}

void ReleaseTexts() {
    ReleaseMaterials();
    ReleaseComponents();
    for (char*& line : LanguageArray) {
        free(line);
        line = nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzDirectory(argc, argv);
    SetDefaultOptions(&QuorvaneOptions);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("config/language/" + QuorvaneOptions.Language, data, size);
    InstallCatalogues();
    const int loaded = TextLoad();
    CheckTexts();
    // Read again over the texts of the first read, the file gives the same texts.
    const std::vector<std::string> first = Texts();
    FUZZ_CHECK(TextLoad() == loaded);
    FUZZ_CHECK(Texts() == first);
    RunTutorial(size);
    ReleaseTexts();
    return 0;
}
