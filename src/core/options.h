// The player's settings: one global record, QuorvaneOptions, persisted in "config/text/options"
// (four sections of "key value" lines ended by "End"), plus run-time fields that are never
// written to the file. Every field has one row in the option table: its key, the bits the file
// keeps, its default, and for the options screen its range and steps; the file, the defaults,
// the recommended settings and the screen's sliders and toggles all read that row.
// Depends on core/log.
//
// Flags and narrow fields are whole bytes here (the file still keeps only their low bits), so
// that threads writing neighbouring fields never share a read-modify-write of one byte.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

struct Options {
    // Persistent, int section (the stored value keeps the low bits named in the comment).
    uint8_t AntiAliasing;      // 5 bits
    uint8_t FullScreen;        // flag
    uint16_t ScreenWidth;
    uint16_t ScreenHeight;
    uint8_t InvertMouse;       // flag
    uint8_t FOV;
    uint8_t FrustumCull;       // flag
    uint8_t Tutorial;          // flag
    uint8_t ShowReticle;       // flag
    uint8_t ThreadedInput;     // flag
    uint8_t ExplosionBounce;   // flag
    uint8_t ExplosionFade;     // free-voxel lifetime, seconds
    uint16_t HighResDiameter;
    uint16_t MidResDiameter;
    uint16_t LowResDiameter;
    uint16_t HighResBlocks;
    uint16_t MidResBlocks;
    uint16_t LowResBlocks;
    uint8_t ExperimentalLight; // flag
    uint8_t Flashlight;        // flag
    uint8_t Crosshair;         // flag
    uint8_t HighQualityTransparency; // flag
    uint8_t HighQualityFlashlight;   // flag
    uint8_t TargetFPS;
    uint8_t MesaGPU;           // flag
    uint8_t DisableSound;      // flag
    uint8_t DistanceScale;     // 4 bits
    uint32_t MaxSpeed;         // 0: no limit
    uint8_t SinglePlayer;      // flag
    uint8_t EightCache;        // flag
    uint8_t QuadCache;         // flag
    uint32_t MaxVoxels;
    uint8_t AutomaticBudget;   // flag: the voxel budget follows TargetFPS below MaxVoxels
    uint8_t LevelOfDetail;     // flag
    uint16_t CachePerFrame;
    uint8_t StealCpu;          // flag

    // Persistent, float section.
    float MouseSensitivity;
    float GuiScaleX;
    float GuiScaleY;
    float SoundVolume;
    float MusicVolume;
    float InertialDampening;
    float ExplosionScale;
    float Starlight; // 0 to 0.3: the faint light every voxel gets from the stars

    // Persistent, string section (one word each).
    std::string Language;
    std::string PlayerName;
    std::string ServerURL;
    std::string LastShip; // the file name (without ".sts") of the ship played last, loaded at start

    // Persistent, controls section: GLFW 2 key codes and GLFW mouse buttons.
    int32_t Use;
    int32_t BlockSelect;
    int32_t MoveForward;
    int32_t MoveBackward;
    int32_t MoveLeft;
    int32_t MoveRight;
    int32_t MoveUp;
    int32_t MoveDown;
    int32_t Stop;
    int32_t MainMouse;
    int32_t SecondaryMouse;
    int32_t ThirdMouse;
    int32_t FineJets;         // toggles the fine jets
    int32_t ToggleFlashlight; // switches the flashlight (Flashlight) on and off
    int32_t Screenshot;       // saves the frame as a picture
    int32_t ScreenshotOther;  // the same, for keyboards without Print Screen
    // The hotbar's nine slots, one key each (1 to 9) so that any of them can be moved.
    int32_t Hotbar1, Hotbar2, Hotbar3, Hotbar4, Hotbar5, Hotbar6, Hotbar7, Hotbar8, Hotbar9;
    int32_t SelectCorner;     // marks a corner of the selection box at the aimed block

    // Run-time fields, never read from or written to the file.
    uint8_t MaterialCount;     // materials loaded + 1: the index of the table's terminator
    uint16_t ComponentCount;   // components loaded + 1
    uint8_t DebugInfo;         // flag: task timings, HUD debug text
    uint8_t MeasuredFPS;       // frames rendered in the last second
    uint8_t ShowHud;           // flag
    uint8_t Clip;              // flag: the player collides with blocks
    uint8_t HudOff;            // flag
    uint16_t WindowWidth;
    uint16_t WindowHeight;
    uint16_t FullScreenWidth;
    uint16_t FullScreenHeight;
    float GuiTextScale;
    uint32_t SceneCapacity;    // capacity of the Scene arrays, in components
    uint8_t AsteroidFlag;      // flag
    uint16_t RockComponentIndex; // 10 bits: index of the component with id 215
    uint8_t LastBlockSelectScreen; // the block selection shown last: 1 components, 2 materials
    uint8_t FineJetsOn;            // flag: the jets at a quarter of their acceleration
};

extern Options QuorvaneOptions;

// Where an option lives in the record. Its type names its section of the file: unsigned fields
// the int section, float the float section, strings the string section, int32_t the controls.
using OptionField = std::variant<uint8_t Options::*, uint16_t Options::*, uint32_t Options::*,
                                 float Options::*, std::string Options::*, int32_t Options::*>;

// How one click on the options screen's slider moves a number option (see StepOption). The limits
// are tested in the field's own type, so a float slider stops exactly where its guard says.
struct OptionSteps {
    double Min = 0, Max = 0;         // the slider's range; equal when the option has no slider
    double Up = 0, Down = 0;         // one click up, one click down
    double UpBelow = 0;              // a click up steps only while the value is below this
    double DownAbove = 0;            // a click down steps only while the value is above this
    bool CapAtMax = false;           // a click up that passes Max stops at Max
    double FloorBelow = -INFINITY;   // after a click down, a value below this becomes Min
    std::span<const double> Choices; // when set: the values a click moves between (up only to Max)
};

// What the options screen may do with an option.
struct OptionControl {
    OptionSteps Steps{};            // a slider's range and steps
    bool Recommended = false;       // the recommended graphics settings restore the default
    bool Restart = false;           // a change takes effect at the next start, as the screen says
    uint8_t Options::*Follows = {}; // a flag whose toggle sets this one to the same value
};

// One option: one line of the option table.
struct OptionRow {
    const char* Name;           // the key in the file; null for a run-time field
    OptionField Field;          // the field in the record
    uint32_t Mask;              // int section: the bits the file keeps
    double Default;             // the default of a number
    OptionControl Control = {}; // the options screen's use of it
    const char* Text = nullptr; // the default of a string
};

// Every option: the int, float, string and controls sections in the order they are written, then
// the run-time fields.
std::span<const OptionRow> OptionTable();
// The row of a field; null when the field has none.
const OptionRow* FindOption(OptionField field);
// A number option's value (0 for a string).
double OptionValue(const Options& options, const OptionRow& row);
// Sets one option to its row's default.
void SetOptionDefault(Options* options, const OptionRow& row);
// One slider click on a number option: direction 1 up, 0 down, as the row's steps say.
void StepOption(Options* options, const OptionRow& row, int direction);

// The path of the options file, relative to the working directory.
inline constexpr const char* OptionsFileName = "config/text/options";

// Sets every default of the record (persistent and run-time fields).
void SetDefaultOptions(Options* options);
// Defaults, then the file over them; when the file was read, the window size follows the screen
// size and the file is written back at once.
void OptionsInit();
// Reads the options file over the record. True when the file was opened, whatever it held.
bool LoadOptions();
// Writes every persistent key. False (silently) when the file cannot be opened for writing.
bool SaveOptions();
