// The options record and its file; see options.h.
#include "core/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <type_traits>
#include <variant>

#include "core/log.h"

Options QuorvaneOptions;

namespace {

constexpr uint32_t Flag = 0x1, All = 0xFFFFFFFFu;

// Anti-aliasing moves between sample counts; a count above the slider's range (from the file)
// steps down through them.
constexpr double SampleCounts[] = {0, 2, 4, 8, 16};

// The sliders' steps. A float slider's guards sit a little inside its range, so that rounding
// never stops it a step short; the whole-number ones step while the value is inside the range.
constexpr OptionSteps SampleSteps{.Min = 0, .Max = 4, .Choices = SampleCounts};
constexpr OptionSteps FOVSteps{.Min = 60, .Max = 90, .Up = 5, .Down = 5, .UpBelow = 90, .DownAbove = 64};
constexpr OptionSteps MaxVoxelsSteps{
    .Min = 100000, .Max = 2000000, .Up = 50000, .Down = 50000, .UpBelow = 2000000, .DownAbove = 100000};
constexpr OptionSteps CachePerFrameSteps{
    .Min = 25, .Max = 200, .Up = 25, .Down = 25, .UpBelow = 200, .DownAbove = 25};
constexpr OptionSteps MouseSensitivitySteps{
    .Min = 0.01, .Max = 0.5, .Up = 0.01, .Down = 0.01, .UpBelow = 0.495, .DownAbove = 0.011};
// From no starlight to 30 %, by hundredths.
constexpr OptionSteps StarlightSteps{
    .Min = 0, .Max = 0.3, .Up = 0.01, .Down = 0.01, .UpBelow = 0.295, .CapAtMax = true, .FloorBelow = 0.005};
// From 0 to 1: a click steps while the value is inside and keeps it there.
constexpr OptionSteps VolumeSteps{
    .Min = 0, .Max = 1, .Up = 0.01, .Down = 0.01, .UpBelow = 1, .CapAtMax = true, .FloorBelow = 0};
// As a volume, but by tenths; a click down takes a little less and drops the last tenth to 0.
constexpr OptionSteps DampeningSteps{
    .Min = 0, .Max = 1, .Up = 0.1, .Down = 0.0999, .UpBelow = 1, .CapAtMax = true, .FloorBelow = 0.11};

using O = Options;

// Every option: its key (none for a run-time field), its field, the bits the file keeps, its
// default, and what the options screen does with it. The file is written in this order, section
// by section; a new option is one line here and its field in the record.
const OptionRow Rows[] = {
    {"AntiAliasing", &O::AntiAliasing, 0x1F, 2, {.Steps = SampleSteps, .Recommended = true, .Restart = true}},
    {"FullScreen", &O::FullScreen, Flag, 0, {.Restart = true}},
    {"ScreenWidth", &O::ScreenWidth, 0xFFFF, 1024},
    {"ScreenHeight", &O::ScreenHeight, 0xFFFF, 768},
    {"InvertMouse", &O::InvertMouse, Flag, 1},
    {"FOV", &O::FOV, 0xFF, 75, {.Steps = FOVSteps, .Recommended = true}},
    {"FrustumCull", &O::FrustumCull, Flag, 0},
    {"Tutorial", &O::Tutorial, Flag, 1},
    {"ShowReticle", &O::ShowReticle, Flag, 1},
    {"ThreadedInput", &O::ThreadedInput, Flag, 0},
    {"ExplosionBounce", &O::ExplosionBounce, Flag, 1},
    {"ExplosionFade", &O::ExplosionFade, 0xFF, 12},
    {"HighResDiameter", &O::HighResDiameter, 0xFFFF, 100},
    {"MidResDiameter", &O::MidResDiameter, 0xFFFF, 900},
    {"LowResDiameter", &O::LowResDiameter, 0xFFFF, 1000},
    {"HighResBlocks", &O::HighResBlocks, 0xFFFF, 1000},
    {"MidResBlocks", &O::MidResBlocks, 0xFFFF, 3000},
    {"LowResBlocks", &O::LowResBlocks, 0xFFFF, 9000},
    {"ExperimentalLight", &O::ExperimentalLight, Flag, 0},
    {"Flashlight", &O::Flashlight, Flag, 1},
    {"Crosshair", &O::Crosshair, Flag, 1},
    {"HighQualityTransparency", &O::HighQualityTransparency, Flag, 1, {.Recommended = true}},
    {"HighQualityFlashlight", &O::HighQualityFlashlight, Flag, 0, {.Recommended = true}},
    {"TargetFPS", &O::TargetFPS, 0xFF, 25},
    {"MesaGPU", &O::MesaGPU, Flag, 0},
    {"DisableSound", &O::DisableSound, Flag, 0, {.Restart = true}},
    {"DistanceScale", &O::DistanceScale, 0xF, 1},
    {"MaxSpeed", &O::MaxSpeed, All, 0},
    {"SinglePlayer", &O::SinglePlayer, Flag, 1},
    {"EightCache", &O::EightCache, Flag, 1, {.Recommended = true, .Follows = &O::LevelOfDetail}},
    {"QuadCache", &O::QuadCache, Flag, 1, {.Recommended = true, .Follows = &O::LevelOfDetail}},
    {"MaxVoxels", &O::MaxVoxels, All, 1000000, {.Steps = MaxVoxelsSteps, .Recommended = true}},
    {"AutomaticBudget", &O::AutomaticBudget, Flag, 1, {.Recommended = true}},
    {"LevelOfDetail", &O::LevelOfDetail, Flag, 1, {.Recommended = true}},
    {"CachePerFrame", &O::CachePerFrame, 0xFFFF, 75, {.Steps = CachePerFrameSteps, .Recommended = true}},
    {"StealCpu", &O::StealCpu, Flag, 0},

    {"MouseSensitivity", &O::MouseSensitivity, All, 0.05, {.Steps = MouseSensitivitySteps}},
    {"GuiScaleX", &O::GuiScaleX, All, 0.5},
    {"GuiScaleY", &O::GuiScaleY, All, 0.5},
    {"SoundVolume", &O::SoundVolume, All, 1.0, {.Steps = VolumeSteps}},
    {"MusicVolume", &O::MusicVolume, All, 0.7, {.Steps = VolumeSteps}},
    {"InertialDampening", &O::InertialDampening, All, 1.0, {.Steps = DampeningSteps}},
    {"ExplosionScale", &O::ExplosionScale, All, 4.0},
    {"Starlight", &O::Starlight, All, 0.1, {.Steps = StarlightSteps}},

    {"Language", &O::Language, All, 0, {}, "english"},
    {"PlayerName", &O::PlayerName, All, 0, {}, "Unknown"},
    {"ServerURL", &O::ServerURL, All, 0, {}, "play.quorvaneship.net"},
    {"LastShip", &O::LastShip, All, 0, {}, "Default"},

    {"Use", &O::Use, All, 'E'},
    {"BlockSelect", &O::BlockSelect, All, 'Q'},
    {"MoveForward", &O::MoveForward, All, 'W'},
    {"MoveBackward", &O::MoveBackward, All, 'S'},
    {"MoveLeft", &O::MoveLeft, All, 'A'},
    {"MoveRight", &O::MoveRight, All, 'D'},
    {"MoveUp", &O::MoveUp, All, 'Z'},
    {"MoveDown", &O::MoveDown, All, 'X'},
    {"Stop", &O::Stop, All, ' '},
    {"MainMouse", &O::MainMouse, All, 0},
    {"SecondaryMouse", &O::SecondaryMouse, All, 1},
    {"ThirdMouse", &O::ThirdMouse, All, 2},
    {"FineJets", &O::FineJets, All, 'G'},
    {"ToggleFlashlight", &O::ToggleFlashlight, All, 'F'},
    {"Screenshot", &O::Screenshot, All, 326},           // Print Screen
    {"ScreenshotOther", &O::ScreenshotOther, All, 263}, // F6
    {"Hotbar1", &O::Hotbar1, All, '1'},
    {"Hotbar2", &O::Hotbar2, All, '2'},
    {"Hotbar3", &O::Hotbar3, All, '3'},
    {"Hotbar4", &O::Hotbar4, All, '4'},
    {"Hotbar5", &O::Hotbar5, All, '5'},
    {"Hotbar6", &O::Hotbar6, All, '6'},
    {"Hotbar7", &O::Hotbar7, All, '7'},
    {"Hotbar8", &O::Hotbar8, All, '8'},
    {"Hotbar9", &O::Hotbar9, All, '9'},
    {"SelectCorner", &O::SelectCorner, All, 'B'},

    {nullptr, &O::MaterialCount, All, 0},
    {nullptr, &O::ComponentCount, All, 0},
    {nullptr, &O::DebugInfo, All, 0},
    {nullptr, &O::MeasuredFPS, All, 30},
    {nullptr, &O::ShowHud, All, 1},
    {nullptr, &O::Clip, All, 1},
    {nullptr, &O::LastBlockSelectScreen, All, 1},
    {nullptr, &O::HudOff, All, 0},
    {nullptr, &O::WindowWidth, All, 0},
    {nullptr, &O::WindowHeight, All, 0},
    {nullptr, &O::FullScreenWidth, All, 1024},
    {nullptr, &O::FullScreenHeight, All, 768},
    {nullptr, &O::GuiTextScale, All, 0.5},
    {nullptr, &O::SceneCapacity, All, 16384},
    {nullptr, &O::AsteroidFlag, All, 0},
    {nullptr, &O::RockComponentIndex, All, 0},
    {nullptr, &O::FineJetsOn, All, 0},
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

// The file section of a row's field.
Section SectionOf(const OptionRow& row) {
    static constexpr Section BySlot[] = {Section::Int,   Section::Int,    Section::Int,
                                         Section::Float, Section::String, Section::Controls};
    static_assert(std::size(BySlot) == std::variant_size_v<OptionField>);
    return BySlot[row.Field.index()];
}

// The row of a key in the section being read.
const OptionRow* FindKey(Section section, const char* key) {
    for (const OptionRow& row : Rows) {
        if (row.Name && SectionOf(row) == section && strcmp(row.Name, key) == 0) return &row;
    }
    return nullptr;
}

// Calls f with a reference to the row's field in options.
template <typename Record, typename F> void WithField(Record& options, const OptionRow& row, F&& f) {
    std::visit([&](auto member) { f(options.*member); }, row.Field);
}

void StoreIntField(Options& options, const OptionRow& row, int64_t value) {
    uint32_t bits = static_cast<uint32_t>(value) & row.Mask;
    WithField(options, row, [&](auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_arithmetic_v<T>) field = static_cast<T>(bits);
    });
}

// One click of a slider on a value of the field's own type.
template <typename T> void Step(T& v, const OptionSteps& s, int direction) {
    if (!s.Choices.empty()) {
        // A value that is not one of the choices stays.
        const size_t n = s.Choices.size();
        for (size_t i = 0; i < n; i++) {
            if (static_cast<double>(v) != s.Choices[i]) continue;
            if (direction == 1 && i + 1 < n && s.Choices[i + 1] <= s.Max)
                v = static_cast<T>(s.Choices[i + 1]);
            if (direction != 1 && i > 0) v = static_cast<T>(s.Choices[i - 1]);
            return;
        }
        return;
    }
    if (direction == 1) {
        if (v < static_cast<T>(s.UpBelow)) v = static_cast<T>(v + static_cast<T>(s.Up));
        if (s.CapAtMax && v > static_cast<T>(s.Max)) v = static_cast<T>(s.Max);
    } else {
        if (v > static_cast<T>(s.DownAbove)) v = static_cast<T>(v - static_cast<T>(s.Down));
        if (s.FloorBelow != -INFINITY && v < static_cast<T>(s.FloorBelow)) v = static_cast<T>(s.Min);
    }
    // A fraction keeps the value the slider shows, to the hundredth, so that the file holds 0.9
    // and not the 0.9001 of the sums of steps.
    if constexpr (std::is_floating_point_v<T>)
        v = static_cast<T>(std::round(static_cast<double>(v) * 100.0) / 100.0);
}

// The longest window side the game opens, as far as GL drivers draw (X itself stops at 32767).
constexpr int64_t MaxScreenSide = 16384;
// The smallest voxel budget, the options screen's lowest step.
constexpr int64_t MinMaxVoxels = 100000;

// Numbers that their field would hold as something unusable are clamped as they are read, so
// that they are never written back: a window side beyond any screen or below 640 x 480 (16 bits
// would turn 100000 into 34464 and -5 into 65531), and a negative voxel budget (which 32 bits
// would turn into the largest one).
int64_t ClampRead(const char* key, int64_t value) {
    if (strcmp(key, "ScreenWidth") == 0) return std::clamp<int64_t>(value, 640, MaxScreenSide);
    if (strcmp(key, "ScreenHeight") == 0) return std::clamp<int64_t>(value, 480, MaxScreenSide);
    if (strcmp(key, "MaxVoxels") == 0 && value < 0) return MinMaxVoxels;
    return value;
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

std::span<const OptionRow> OptionTable() {
    return Rows;
}

const OptionRow* FindOption(OptionField field) {
    for (const OptionRow& row : Rows) {
        if (row.Field == field) return &row;
    }
    return nullptr;
}

double OptionValue(const Options& options, const OptionRow& row) {
    double value = 0;
    WithField(options, row, [&](const auto& field) {
        if constexpr (std::is_arithmetic_v<std::remove_cvref_t<decltype(field)>>)
            value = static_cast<double>(field);
    });
    return value;
}

void SetOptionDefault(Options* options, const OptionRow& row) {
    WithField(*options, row, [&](auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_arithmetic_v<T>) field = static_cast<T>(row.Default);
        if constexpr (std::is_same_v<T, std::string>) field = row.Text;
    });
}

void StepOption(Options* options, const OptionRow& row, int direction) {
    WithField(*options, row, [&](auto& field) {
        if constexpr (std::is_arithmetic_v<std::remove_reference_t<decltype(field)>>)
            Step(field, row.Control.Steps, direction);
    });
}

void SetDefaultOptions(Options* o) {
    for (const OptionRow& row : Rows)
        SetOptionDefault(o, row);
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
        const OptionRow* row = FindKey(section, key);
        if (!row) {
            // Unknown control keys are skipped silently.
            if (section != Section::Controls) InfoI("Unknown option on line", line);
            continue;
        }
        switch (section) {
        case Section::Int:
            StoreIntField(o, *row, ClampRead(key, integer));
            break;
        case Section::Float:
            o.*std::get<float Options::*>(row->Field) = real;
            break;
        case Section::String:
            // An empty word (the file ends before the first value of the section, or a value
            // starts with a zero byte) would be written back as a missing value, which shifts
            // every entry after it on the next read: the option keeps its value.
            if (word[0] == '\0') {
                InfoI("Empty value ignored on line", line);
                break;
            }
            o.*std::get<std::string Options::*>(row->Field) = word;
            break;
        case Section::Controls:
            o.*std::get<int32_t Options::*>(row->Field) = static_cast<int32_t>(integer);
            break;
        }
    }
    return true;
}

bool SaveOptions() {
    FILE* file = fopen(OptionsFileName, "w");
    if (!file) return false;
    const Options& o = QuorvaneOptions;
    struct Part {
        Section section;
        const char* switchKey; // the line that starts the section; null for the first
    };
    static constexpr Part Parts[] = {{Section::Int, nullptr},
                                     {Section::Float, "SwitchToFloat"},
                                     {Section::String, "SwitchToChar"},
                                     {Section::Controls, "SwitchToControls"}};
    for (const Part& part : Parts) {
        if (part.switchKey) fprintf(file, "%s %d\n", part.switchKey, 1);
        for (const OptionRow& row : Rows) {
            if (!row.Name || SectionOf(row) != part.section) continue;
            switch (part.section) {
            case Section::Int:
                fprintf(file, "%s %u\n", row.Name, static_cast<uint32_t>(OptionValue(o, row)));
                break;
            case Section::Float:
                fprintf(file, "%s %f\n", row.Name,
                        static_cast<double>(o.*std::get<float Options::*>(row.Field)));
                break;
            case Section::String:
                fprintf(file, "%s %s\n", row.Name, (o.*std::get<std::string Options::*>(row.Field)).c_str());
                break;
            case Section::Controls:
                fprintf(file, "%s %d\n", row.Name, o.*std::get<int32_t Options::*>(row.Field));
                break;
            }
        }
    }
    fprintf(file, "%s %d\n", "End", 1);
    return fclose(file) == 0;
}
