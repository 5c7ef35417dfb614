// The options record and its file; see options.h.
#include "core/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <variant>

#include "core/log.h"

Options QuorvaneOptions;

namespace {

using IntField = std::variant<uint8_t Options::*, uint16_t Options::*, uint32_t Options::*>;

struct IntKey {
    const char* name;
    IntField field;
    uint32_t mask;
};

constexpr uint32_t Flag = 0x1, All = 0xFFFFFFFFu;

// The int section in the order the file is written.
const IntKey IntKeys[] = {
    {"AntiAliasing", &Options::AntiAliasing, 0x1F},
    {"FullScreen", &Options::FullScreen, Flag},
    {"ScreenWidth", &Options::ScreenWidth, 0xFFFF},
    {"ScreenHeight", &Options::ScreenHeight, 0xFFFF},
    {"InvertMouse", &Options::InvertMouse, Flag},
    {"FOV", &Options::FOV, 0xFF},
    {"FrustumCull", &Options::FrustumCull, Flag},
    {"Tutorial", &Options::Tutorial, Flag},
    {"ShowReticle", &Options::ShowReticle, Flag},
    {"ThreadedInput", &Options::ThreadedInput, Flag},
    {"ExplosionBounce", &Options::ExplosionBounce, Flag},
    {"ExplosionFade", &Options::ExplosionFade, 0xFF},
    {"HighResDiameter", &Options::HighResDiameter, 0xFFFF},
    {"MidResDiameter", &Options::MidResDiameter, 0xFFFF},
    {"LowResDiameter", &Options::LowResDiameter, 0xFFFF},
    {"HighResBlocks", &Options::HighResBlocks, 0xFFFF},
    {"MidResBlocks", &Options::MidResBlocks, 0xFFFF},
    {"LowResBlocks", &Options::LowResBlocks, 0xFFFF},
    {"ExperimentalLight", &Options::ExperimentalLight, Flag},
    {"Flashlight", &Options::Flashlight, Flag},
    {"Crosshair", &Options::Crosshair, Flag},
    {"HighQualityTransparency", &Options::HighQualityTransparency, Flag},
    {"HighQualityFlashlight", &Options::HighQualityFlashlight, Flag},
    {"TargetFPS", &Options::TargetFPS, 0xFF},
    {"MesaGPU", &Options::MesaGPU, Flag},
    {"DisableSound", &Options::DisableSound, Flag},
    {"DistanceScale", &Options::DistanceScale, 0xF},
    {"MaxSpeed", &Options::MaxSpeed, All},
    {"SinglePlayer", &Options::SinglePlayer, Flag},
    {"EightCache", &Options::EightCache, Flag},
    {"QuadCache", &Options::QuadCache, Flag},
    {"MaxVoxels", &Options::MaxVoxels, All},
    {"LevelOfDetail", &Options::LevelOfDetail, Flag},
    {"CachePerFrame", &Options::CachePerFrame, 0xFFFF},
    {"StealCpu", &Options::StealCpu, Flag},
};

struct FloatKey {
    const char* name;
    float Options::*field;
};

const FloatKey FloatKeys[] = {
    {"MouseSensitivity", &Options::MouseSensitivity},
    {"GuiScaleX", &Options::GuiScaleX},
    {"GuiScaleY", &Options::GuiScaleY},
    {"SoundVolume", &Options::SoundVolume},
    {"MusicVolume", &Options::MusicVolume},
    {"InertialDampening", &Options::InertialDampening},
    {"ExplosionScale", &Options::ExplosionScale},
    {"Starlight", &Options::Starlight},
};

struct StringKey {
    const char* name;
    std::string Options::*field;
};

const StringKey StringKeys[] = {
    {"Language", &Options::Language},
    {"PlayerName", &Options::PlayerName},
    {"ServerURL", &Options::ServerURL},
};

struct ControlKey {
    const char* name;
    int32_t Options::*field;
};

const ControlKey ControlKeys[] = {
    {"Use", &Options::Use},
    {"BlockSelect", &Options::BlockSelect},
    {"MoveForward", &Options::MoveForward},
    {"MoveBackward", &Options::MoveBackward},
    {"MoveLeft", &Options::MoveLeft},
    {"MoveRight", &Options::MoveRight},
    {"MoveUp", &Options::MoveUp},
    {"MoveDown", &Options::MoveDown},
    {"Stop", &Options::Stop},
    {"MainMouse", &Options::MainMouse},
    {"SecondaryMouse", &Options::SecondaryMouse},
    {"ThirdMouse", &Options::ThirdMouse},
    {"FineJets", &Options::FineJets},
    {"ToggleFlashlight", &Options::ToggleFlashlight},
    {"Screenshot", &Options::Screenshot},
    {"ScreenshotOther", &Options::ScreenshotOther},
};

enum class Section { Int, Float, String, Controls };

// Reads the file the way the scan patterns "%s %d", "%s %f" and "%s %s" would: words are cut to
// 63 characters (the rest of a longer word is skipped), a number that does not parse consumes
// nothing, so its text becomes the next key.
class Scanner {
  public:
    explicit Scanner(std::string text) : text_(std::move(text)) {}

    bool AtEnd() {
        SkipSpace();
        return pos_ >= text_.size();
    }

    bool Word(char (&buffer)[64]) {
        SkipSpace();
        if (pos_ >= text_.size()) return false;
        size_t length = 0;
        while (pos_ < text_.size() && !isspace(static_cast<unsigned char>(text_[pos_]))) {
            if (length < sizeof buffer - 1) buffer[length++] = text_[pos_];
            pos_++;
        }
        buffer[length] = '\0';
        return true;
    }

    bool Integer(int64_t* value) {
        SkipSpace();
        size_t p = pos_;
        bool negative = false;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
        if (p >= text_.size() || !isdigit(static_cast<unsigned char>(text_[p]))) return false;
        uint64_t magnitude = 0;
        while (p < text_.size() && isdigit(static_cast<unsigned char>(text_[p]))) {
            if (magnitude < (uint64_t{1} << 40)) magnitude = magnitude * 10 + static_cast<uint64_t>(text_[p] - '0');
            p++;
        }
        pos_ = p;
        *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }

    bool Float(float* value) {
        SkipSpace();
        if (pos_ >= text_.size()) return false;
        const char* start = text_.c_str() + pos_;
        char* end = nullptr;
        float parsed = strtof(start, &end);
        if (end == start) return false;
        pos_ += static_cast<size_t>(end - start);
        *value = parsed;
        return true;
    }

  private:
    void SkipSpace() {
        while (pos_ < text_.size() && isspace(static_cast<unsigned char>(text_[pos_]))) pos_++;
    }

    std::string text_;
    size_t pos_ = 0;
};

template <typename Table>
auto FindKey(const Table& table, const char* key) -> decltype(&table[0]) {
    for (const auto& entry : table) {
        if (strcmp(entry.name, key) == 0) return &entry;
    }
    return nullptr;
}

uint32_t ReadIntField(const Options& options, const IntField& field) {
    return std::visit([&](auto member) { return static_cast<uint32_t>(options.*member); }, field);
}

void StoreIntField(Options& options, const IntKey& key, int64_t value) {
    uint32_t bits = static_cast<uint32_t>(value) & key.mask;
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(options.*member)>;
            options.*member = static_cast<T>(bits);
        },
        key.field);
}

const char* ParseErrorText(Section section) {
    switch (section) {
    case Section::Int: return "Error in int section of config/text/options on line";
    case Section::Float: return "Error in float section of config/text/options on line";
    case Section::String: return "Error in String section of config/text/options on line";
    case Section::Controls: return "Error in controls section of config/text/options on line";
    }
    return "";
}

// The section a switch key selects, when it is recognised in the current section.
bool SectionSwitch(const char* key, Section current, Section* next) {
    struct Switch {
        const char* name;
        Section section;
    };
    static const Switch switches[] = {{"SwitchToInt", Section::Int},
                                      {"SwitchToFloat", Section::Float},
                                      {"SwitchToChar", Section::String},
                                      {"SwitchToControls", Section::Controls}};
    for (const Switch& s : switches) {
        if (s.section != current && strcmp(key, s.name) == 0) {
            *next = s.section;
            return true;
        }
    }
    return false;
}

} // namespace

void SetDefaultOptions(Options* o) {
    o->AntiAliasing = 2;
    o->FullScreen = 0;
    o->ScreenWidth = 1024;
    o->ScreenHeight = 768;
    o->InvertMouse = 1;
    o->FOV = 75;
    o->FrustumCull = 0;
    o->Tutorial = 1;
    o->ShowReticle = 1;
    o->ThreadedInput = 0;
    o->ExplosionBounce = 1;
    o->ExplosionFade = 12;
    o->HighResDiameter = 100;
    o->MidResDiameter = 900;
    o->LowResDiameter = 1000;
    o->HighResBlocks = 1000;
    o->MidResBlocks = 3000;
    o->LowResBlocks = 9000;
    o->ExperimentalLight = 0;
    o->Flashlight = 1;
    o->Crosshair = 1;
    o->HighQualityTransparency = 1;
    o->HighQualityFlashlight = 0;
    o->TargetFPS = 25;
    o->MesaGPU = 0;
    o->DisableSound = 0;
    o->DistanceScale = 1;
    o->MaxSpeed = 0;
    o->SinglePlayer = 1;
    o->EightCache = 1;
    o->QuadCache = 1;
    o->MaxVoxels = 1000000;
    o->LevelOfDetail = 1;
    o->CachePerFrame = 75;
    o->StealCpu = 0;

    o->MouseSensitivity = 0.05f;
    o->GuiScaleX = 0.5f;
    o->GuiScaleY = 0.5f;
    o->SoundVolume = 1.0f;
    o->MusicVolume = 0.7f;
    o->InertialDampening = 1.0f;
    o->ExplosionScale = 4.0f;
    o->Starlight = 0.1f;

    o->Language = "english";
    o->PlayerName = "Unknown";
    o->ServerURL = "play.quorvaneship.net";

    o->Use = 'E';
    o->BlockSelect = 'Q';
    o->MoveForward = 'W';
    o->MoveBackward = 'S';
    o->MoveLeft = 'A';
    o->MoveRight = 'D';
    o->MoveUp = 'Z';
    o->MoveDown = 'X';
    o->Stop = ' ';
    o->MainMouse = 0;
    o->SecondaryMouse = 1;
    o->ThirdMouse = 2;
    o->FineJets = 'G';
    o->ToggleFlashlight = 'F';
    o->Screenshot = 326;      // Print Screen
    o->ScreenshotOther = 263; // F6

    o->MaterialCount = 0;
    o->ComponentCount = 0;
    o->DebugInfo = 0;
    o->MeasuredFPS = 30;
    o->ShowHud = 1;
    o->Clip = 1;
    o->LastBlockSelectScreen = 1;
    o->FineJetsOn = 0;
    o->HudOff = 0;
    o->WindowWidth = 0;
    o->WindowHeight = 0;
    o->FullScreenWidth = 1024;
    o->FullScreenHeight = 768;
    o->GuiTextScale = 0.5f;
    o->SceneCapacity = 16384;
    o->AsteroidFlag = 0;
    o->RockComponentIndex = 0;
}

void OptionsInit() {
    SetDefaultOptions(&QuorvaneOptions);
    if (!LoadOptions()) return;
    QuorvaneOptions.WindowWidth = QuorvaneOptions.ScreenWidth;
    QuorvaneOptions.WindowHeight = QuorvaneOptions.ScreenHeight;
    SaveOptions();
}

bool LoadOptions() {
    std::ifstream file(OptionsFileName, std::ios::binary);
    if (!file) return false;
    Scanner scan{std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())};
    Options& o = QuorvaneOptions;

    // The buffers keep their last contents between entries, as a fixed scan buffer would.
    char key[64] = "";
    char word[64] = "";
    int64_t integer = 0;
    float real = 0.0f;
    Section section = Section::Int;

    for (int line = 0;; line++) {
        if (scan.AtEnd()) break; // end of file without "End": keep what was read
        scan.Word(key);
        bool read = false;
        switch (section) {
        case Section::Int:
        case Section::Controls: read = scan.Integer(&integer); break;
        case Section::Float: read = scan.Float(&real); break;
        case Section::String: read = scan.Word(word); break;
        }
        if (!read) InfoI(ParseErrorText(section), line);

        if (strcmp(key, "End") == 0) return true;
        Section next;
        if (SectionSwitch(key, section, &next)) {
            section = next;
            continue;
        }
        switch (section) {
        case Section::Int:
            if (const IntKey* k = FindKey(IntKeys, key)) StoreIntField(o, *k, integer);
            else InfoI("Unknown option on line", line);
            break;
        case Section::Float:
            if (const FloatKey* k = FindKey(FloatKeys, key)) o.*(k->field) = real;
            else InfoI("Unknown option on line", line);
            break;
        case Section::String:
            if (const StringKey* k = FindKey(StringKeys, key)) {
                // An empty word (the file ends before the first value of the section, or a value
                // starts with a zero byte) would be written back as a missing value, which
                // shifts every entry after it on the next read: the option keeps its value.
                if (word[0] != '\0') o.*(k->field) = word;
                else InfoI("Empty value ignored on line", line);
            } else {
                InfoI("Unknown option on line", line);
            }
            break;
        case Section::Controls:
            if (const ControlKey* k = FindKey(ControlKeys, key)) o.*(k->field) = static_cast<int32_t>(integer);
            break;
        }
    }
    return true;
}

bool SaveOptions() {
    FILE* file = fopen(OptionsFileName, "w");
    if (!file) return false;
    const Options& o = QuorvaneOptions;
    for (const IntKey& k : IntKeys) fprintf(file, "%s %u\n", k.name, ReadIntField(o, k.field));
    fprintf(file, "%s %d\n", "SwitchToFloat", 1);
    for (const FloatKey& k : FloatKeys) fprintf(file, "%s %f\n", k.name, static_cast<double>(o.*(k.field)));
    fprintf(file, "%s %d\n", "SwitchToChar", 1);
    for (const StringKey& k : StringKeys) fprintf(file, "%s %s\n", k.name, (o.*(k.field)).c_str());
    fprintf(file, "%s %d\n", "SwitchToControls", 1);
    for (const ControlKey& k : ControlKeys) fprintf(file, "%s %d\n", k.name, o.*(k.field));
    fprintf(file, "%s %d\n", "End", 1);
    return fclose(file) == 0;
}
