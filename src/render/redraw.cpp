// Frame skipping; see redraw.h.
#include "render/redraw.h"

#include <cmath>
#include <cstdlib>

#include "core/log.h"

std::atomic<uint32_t> FramesSkipped{0};

namespace {

std::atomic<uint64_t> RedrawRequests{0};
std::atomic<double> RedrawPeriod{DefaultRedrawSeconds};

} // namespace

void AddBlockSignature(SignatureHasher* hasher, const Block& block) {
    const uint8_t bits[3] = {static_cast<uint8_t>(block.Kind), static_cast<uint8_t>(block.Rotation),
                             static_cast<uint8_t>(block.Spin)};
    hasher->AddValue(bits);
    hasher->AddValue(block.Material);
    hasher->AddValue(block.Component);
}

void AddViewSignature(SignatureHasher* hasher, const RenderView& view) {
    hasher->AddValue(view.CameraX);
    hasher->AddValue(view.CameraY);
    hasher->AddValue(view.CameraZ);
    hasher->AddValue(view.Pitch);
    hasher->AddValue(view.Yaw);
    hasher->AddValue(view.ShipIndex);
    hasher->AddValue(view.PreviewOff);
    hasher->AddValue(view.ReticleCell);
    hasher->AddValue(view.PlaceCell);
    AddBlockSignature(hasher, view.HeldBlock);
    AddBlockSignature(hasher, view.GhostBlock);
    hasher->AddValue(view.SelectionShown);
    hasher->AddValue(view.SelectionLow);
    hasher->AddValue(view.SelectionHigh);
    const void* cells = view.PasteCells.get();
    hasher->AddValue(cells);
    hasher->AddValue(view.PasteCells ? view.PasteCells->size() : size_t{0});
}

int SetRedrawSeconds(const char* text) {
    RedrawPeriod = DefaultRedrawSeconds;
    if (!text || !*text) return 1;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < FewestRedrawSeconds ||
        seconds > MostRedrawSeconds)
        return Warn(std::string("The redraw period \"") + text + "\" is no number of seconds from 0.05 to " +
                    "3600; the picture is drawn again at least every second");
    RedrawPeriod = seconds;
    return 1;
}

double RedrawSeconds() {
    return RedrawPeriod.load(std::memory_order_relaxed);
}

void RequestRedraw() {
    RedrawRequests.fetch_add(1, std::memory_order_relaxed);
}

uint64_t RedrawRequestSerial() {
    return RedrawRequests.load(std::memory_order_relaxed);
}

bool ShouldDrawFrame(RedrawState* state, uint64_t signature, bool animating, double now) {
    const bool draw = !state->Drawn || animating || signature != state->Signature ||
                      !(now - state->DrawnAt < RedrawSeconds());
    if (!draw) return false;
    state->Drawn = true;
    state->Signature = signature;
    state->DrawnAt = now;
    return true;
}
