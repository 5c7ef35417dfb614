// The automatic voxel budget; see budget.h.
#include "render/budget.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// The automatic budget; 0 until the first measurement.
std::atomic<uint32_t> AutomaticBudget{0};

constexpr double RiseAbove = 1.2, LargestFall = 0.5, LargestRise = 1.15;

} // namespace

uint32_t NextVoxelBudget(uint32_t current, double measuredFps, double targetFps, uint32_t maxVoxels) {
    // Falls to maxVoxels when that is smaller, so the bounds of both clamps stay in order, as
    // std::clamp requires.
    const double lowest = std::min(LowestVoxelBudget, maxVoxels);
    double budget = std::clamp(static_cast<double>(current), lowest, static_cast<double>(maxVoxels));
    if (targetFps <= 0) return maxVoxels;
    const double ratio = std::max(measuredFps, 0.0) / targetFps;
    // With a target of 60, 30 fps gives a root of about 0.707, so 100,000 voxels become about
    // 70,710; 0 fps is held to a halving.
    if (ratio < 1.0 || ratio > RiseAbove) budget *= std::clamp(std::sqrt(ratio), LargestFall, LargestRise);
    return static_cast<uint32_t>(std::clamp(budget, lowest, static_cast<double>(maxVoxels)));
}

uint32_t VoxelBudget(const Options& o) {
    const uint32_t automatic = AutomaticBudget.load(std::memory_order_relaxed);
    if (!o.AutomaticBudget || automatic == 0) return o.MaxVoxels;
    // MaxVoxels may have been lowered since the last store, so the ceiling is applied again on
    // reading.
    return std::min(automatic, o.MaxVoxels);
}

void UpdateVoxelBudget(const Options& o, uint32_t frames, uint32_t skipped) {
    if (!o.AutomaticBudget) {
        ResetVoxelBudget();
        return;
    }
    if (skipped > 0) return;
    // Starts from VoxelBudget, not the stored value, so the first measurement scales MaxVoxels
    // instead of 0.
    AutomaticBudget.store(NextVoxelBudget(VoxelBudget(o), frames, o.TargetFPS, o.MaxVoxels),
                          std::memory_order_relaxed);
}

void ResetVoxelBudget() {
    AutomaticBudget.store(0, std::memory_order_relaxed);
}
