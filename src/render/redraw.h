// Whether a frame needs drawing: a frame whose picture would be the same as the last one drawn is
// skipped (no clear, no draw, no swap), so an idle game leaves the CPU alone. Each render pass
// folds everything a frame shows into one 64-bit signature: the view (eye, look angles, reticle,
// preview, selection box and paste ghost), the scene's upload serial, the options the voxel
// shaders read, the window size, the serial of window events (keys, characters, mouse, scroll,
// resize, focus, expose) and of explicit requests, and the HUD's own signature. A pass draws when
// the signature differs from the last drawn frame's, when something animates (an open GUI
// screen, a moving HUD panel), when a screenshot is waiting, or at least every
// RedrawSeconds() seconds. Depends on core/log and render/view.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/view.h"

// The longest a frame is skipped by default: after this the picture is drawn again even when
// nothing seems to have changed, so a change no signature covers shows within a second.
inline constexpr double DefaultRedrawSeconds = 1.0;
// The bounds of that period when set from outside (QUORVANE_REDRAW_SECONDS, for tests that must
// tell a frame drawn for a change from the periodic one).
inline constexpr double FewestRedrawSeconds = 0.05, MostRedrawSeconds = 3600.0;
// Sets the period from text (seconds); empty or null keeps the default. A value that is no number
// or out of bounds is reported and the default kept; 1 when the text was taken.
int SetRedrawSeconds(const char* text);
// The period in use.
double RedrawSeconds();

// FNV-1a over the bytes fed to it.
class SignatureHasher {
public:
    void Add(const void* data, size_t bytes) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; i++) {
            Hash ^= p[i];
            Hash *= 1099511628211ull;
        }
    }
    template <typename T> void AddValue(const T& value) { Add(&value, sizeof value); }
    void AddText(const std::string& text) {
        AddValue(text.size());
        Add(text.data(), text.size());
    }
    void AddText(const char* text) {
        if (text) AddText(std::string(text));
        else AddValue(size_t{~size_t{0}});
    }
    uint64_t Hash = 14695981039346656037ull;
};

// Adds what a block shows: its kind, facing, spin, material and component (not its temperature).
void AddBlockSignature(SignatureHasher* hasher, const Block& block);
// Adds a view's fields one by one (never its padding); the paste ghost by its cells' identity and
// count, which change whenever the clipboard does.
void AddViewSignature(SignatureHasher* hasher, const RenderView& view);

// Counts explicit redraw requests (any thread): a frame after one is drawn. Window events have
// their own serial (WindowEventSerial, render/window).
void RequestRedraw();
uint64_t RedrawRequestSerial();

// The passes that skipped their frame in the last whole second (the F2 line shows the frames
// drawn, and marks a second with skipped ones as idle).
extern std::atomic<uint32_t> FramesSkipped;

// The render thread's record of the last drawn frame.
struct RedrawState {
    bool Drawn = false;      // a frame has been drawn since the state was made
    uint64_t Signature = 0;  // that frame's signature
    double DrawnAt = 0.0;    // and its clock time
};

// Whether the frame with this signature at clock time now is to be drawn; when it is, the state
// takes its signature and time. Nothing changed for RedrawSeconds() also draws.
bool ShouldDrawFrame(RedrawState* state, uint64_t signature, bool animating, double now);
