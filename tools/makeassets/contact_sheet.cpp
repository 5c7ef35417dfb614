// The contact sheet: every component model in catalogue order, drawn with the material its
// family is usually built from, labelled by id.
#include "generators.h"
#include "models.h"
#include "render.h"

#include <cstdio>
#include <vector>

namespace {
const MaterialLine& MaterialFor(const std::vector<MaterialLine>& materials, int index) {
    static const MaterialLine fallback{0, 160, 165, 172, 255, "metal", "Common"};
    if (index < 1 || index > static_cast<int>(materials.size())) return fallback;
    return materials[index - 1];
}

// How the sheet turns a model (Rotation, Spin) so that its working side faces the viewer:
// fittings hang from their model's +Y side, so they are shown standing on a floor (which also
// shows the -Y front of directional blocks); plated edges and corners turn their slopes to the
// viewer; parts of multi-block objects are shown as placed, upright.
void DisplayOrientation(const ComponentLine& c, int& rotation, int& spin) {
    int id = c.id;
    if (c.kind == "platingedg") {
        rotation = 2;
        spin = 3;
    } else if (c.kind == "platingcor") {
        rotation = 5;
        spin = 3;
    }
    static const int floorIds[] = {15, 16, 17, 80, 83, 94, 270, 450, 550, 551, 600, 601, 760};
    for (int i : floorIds)
        if (i == id) {
            rotation = 5;
            spin = 0;
        }
    if ((id >= 30 && id <= 31) || (id >= 120 && id <= 125) || (id >= 350 && id <= 357)) {
        rotation = 3;
        spin = 0;
    }
}
} // namespace

int WriteContactSheet(const std::string& sourceDir, const std::string& pngPath) {
    std::vector<ComponentLine> lines;
    std::vector<MaterialLine> materials;
    if (!ReadComponents(sourceDir + "/config/text/components", lines) ||
        !ReadMaterials(sourceDir + "/config/text/materials", materials))
        return 0;
    const int columns = 12, tileW = 176, tileH = 200;
    int rows = (static_cast<int>(lines.size()) + columns - 1) / columns;
    Image img(columns * tileW, rows * tileH, 30, 33, 40);
    for (size_t i = 0; i < lines.size(); ++i) {
        Model m;
        BuildComponentModel(lines[i], m);
        Volume vol(16, 16, 16);
        int rotation = 2, spin = 1;
        DisplayOrientation(lines[i], rotation, spin);
        PlaceBlock(vol, m, MaterialFor(materials, DisplayMaterial(lines[i])), 0, 0, 0, rotation, spin);
        int tx = static_cast<int>(i % columns) * tileW, ty = static_cast<int>(i / columns) * tileH;
        RenderVolume(vol, img, tx, ty + 14, tileW, tileH - 14, 6.8f);
        DrawDigits(img, tx + 6, ty + 4, std::to_string(lines[i].id), 2, 235, 220, 120);
    }
    return WritePng(pngPath, img);
}
