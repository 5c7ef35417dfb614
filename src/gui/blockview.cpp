// The hotbar and the selection screens' preview panel; see blockview.h.
#include "gui/blockview.h"

#include <cmath>
#include <cstdio>

#include "core/options.h"
#include "data/materials.h"
#include "gui/toolkit.h"
#include "player/hotbar.h"
#include "player/player.h"
#include "render/blockmodel.h"
#include "render/window.h"
#include "ship/tables.h"

namespace {

// The preview turns once in twelve seconds, tipped a little towards the viewer.
constexpr double PreviewDegreesPerSecond = 30.0;
constexpr float PreviewPitch = 25.0f;
// The hotbar's blocks are shown from a corner, a little from above.
constexpr float SlotYaw = 35.0f, SlotPitch = 25.0f;
// Colours: the slots' dark ground, the current slot's frame (the HUD's green), the swatch's rim.
constexpr uint8_t SlotGround[3] = {28, 32, 30}, CurrentFrame[3] = {0, 230, 0}, SwatchRim[3] = {200, 200, 200};

// A design-unit rectangle (centre and size) in window pixels from the bottom-left corner.
struct PixelBox {
    int X, Y, Width, Height;
};
PixelBox ToPixels(float cx, float cy, float width, float height) {
    const Options& o = QuorvaneOptions;
    const float s = o.GuiTextScale;
    const float left = static_cast<float>(o.ScreenWidth) / 2 + s * (cx - width / 2);
    const float bottom = static_cast<float>(o.ScreenHeight) / 2 + s * (cy - height / 2);
    return {static_cast<int>(std::lround(left)), static_cast<int>(std::lround(bottom)),
            static_cast<int>(std::lround(s * width)), static_cast<int>(std::lround(s * height))};
}

void Fill(const PixelBox& box, const uint8_t colour[3]) {
    FillWindowRectangle(box.X, box.Y, box.Width, box.Height, colour[0], colour[1], colour[2]);
}

void Model(const Block& block, const PixelBox& box, float yaw, float pitch, bool solid) {
    const BlockModel& model =
        CachedBlockModel(block.Material, block.Component, block.Rotation, block.Spin, solid);
    DrawBlockModel(model, box.X, box.Y, box.Width, box.Height, yaw, pitch);
}

void Text(const char* text, float x, float y) {
    const ButtonStyle& st = QuorvaneGui.Styles[GuiStyle::ClearText];
    CreateButton(NoButton, st.Width, st.Height, GuiStyle::ClearText, text, 0, x, y, st.TextOffset, 0);
}

} // namespace

void DrawHotbar(const Player& player) {
    const Hotbar& hotbar = PlayerHotbar;
    for (int i = 0; i < HotbarSlots; i++) {
        const float x = static_cast<float>(HotbarSlotX(i));
        const bool current = i == hotbar.Current;
        if (current) Fill(ToPixels(x, HotbarSlotY, HotbarSlotSize + 14, HotbarSlotSize + 14), CurrentFrame);
        Fill(ToPixels(x, HotbarSlotY, HotbarSlotSize, HotbarSlotSize), SlotGround);
        const Block block = current ? player.HeldBlock : SlotBlock(hotbar.Slots[i]);
        // Small and in its material's own colour, see-through materials too.
        Model(block, ToPixels(x, HotbarSlotY, HotbarSlotSize - 8, HotbarSlotSize - 8), SlotYaw, SlotPitch,
              true);
    }
}

void DrawBlockPreviewPanel(const Player& player) {
    const Block& held = player.HeldBlock;
    const float yaw = static_cast<float>(std::fmod(GetTime() * PreviewDegreesPerSecond, 360.0));
    Model(held, ToPixels(PreviewModelX, PreviewModelY, PreviewModelSize, PreviewModelSize), yaw, PreviewPitch,
          false);
    if (!MaterialDescribed(held.Material)) return;
    const Material& m = MaterialsArray[held.Material];
    Fill(ToPixels(SwatchX, SwatchY, SwatchWidth + 8, SwatchHeight + 8), SwatchRim);
    const uint8_t colour[3] = {m.red, m.green, m.blue};
    Fill(ToPixels(SwatchX, SwatchY, SwatchWidth, SwatchHeight), colour);
    Text(m.name ? m.name : "Unknown", SwatchX, SwatchY - 70);
    char line[64];
    std::snprintf(line, sizeof line, "Density %u kg/m3", m.density);
    Text(line, SwatchX, SwatchY - 125);
    std::snprintf(line, sizeof line, "Opacity %d %%",
                  static_cast<int>(std::lround(m.opacity * 100.0 / 255.0)));
    Text(line, SwatchX, SwatchY - 175);
}
