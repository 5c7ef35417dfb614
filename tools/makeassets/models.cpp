// The model dispatcher (see models.h): id ranges to family builders, and the stand-ins for lines
// whose id no family knows.
#include "models.h"
#include "surface.h"

namespace {
struct Family {
    int first, last;
    Model (*build)(const ComponentLine&);
    int displayMaterial; // table index of the material the contact sheet shows
};

// Checked in order; the first range that holds the id wins.
constexpr Family kFamilies[] = {
    {1, 1, BuildObjectModel, 1},       {2, 2, BuildHullModel, 1},         {3, 4, BuildObjectModel, 1},
    {9, 9, BuildObjectModel, 32},      {10, 17, BuildLightModel, 1},      {20, 24, BuildConduitModel, 4},
    {30, 31, BuildObjectModel, 33},    {40, 46, BuildConduitModel, 1},    {60, 61, BuildHullModel, 3},
    {62, 64, BuildMachineModel, 1},    {65, 65, BuildHullModel, 12},      {66, 66, BuildMachineModel, 1},
    {67, 67, BuildHullModel, 25},      {68, 69, BuildMachineModel, 1},    {70, 70, BuildObjectModel, 3},
    {80, 83, BuildObjectModel, 1},     {90, 91, BuildHullModel, 33},      {94, 94, BuildLightModel, 1},
    {120, 123, BuildObjectModel, 33},  {124, 125, BuildOrganicModel, 21}, {200, 211, BuildHullModel, 1},
    {215, 219, BuildNatureModel, 5},   {240, 240, BuildObjectModel, 32},  {250, 268, BuildHullModel, 1},
    {270, 270, BuildMachineModel, 1},  {310, 313, BuildOrganicModel, 22}, {320, 330, BuildOrganicModel, 21},
    {340, 357, BuildOrganicModel, 21}, {360, 360, BuildOrganicModel, 21}, {362, 362, BuildOrganicModel, 22},
    {370, 372, BuildOrganicModel, 20}, {401, 403, BuildHullModel, 1},     {404, 404, BuildHullModel, 32},
    {405, 410, BuildHullModel, 1},     {420, 423, BuildMachineModel, 20}, {450, 450, BuildMachineModel, 1},
    {510, 527, BuildHullModel, 1},     {530, 537, BuildHullModel, 32},    {550, 551, BuildObjectModel, 1},
    {560, 587, BuildHullModel, 1},     {600, 601, BuildObjectModel, 2},   {610, 637, BuildHullModel, 1},
    {760, 763, BuildMachineModel, 1},  {800, 900, BuildNatureModel, 4},   {3520, 3524, BuildNatureModel, 27},
};

const Family* FindFamily(int id) {
    for (const Family& f : kFamilies)
        if (id >= f.first && id <= f.last) return &f;
    return nullptr;
}
} // namespace

int BuildComponentModel(const ComponentLine& c, Model& out) {
    if (const Family* f = FindFamily(c.id)) {
        out = f->build(c);
        return 1;
    }
    // Unknown ids still get a model so that the game can load the line: plating forms by kind,
    // anything else a plain plated cube.
    if (c.kind == "platingedg")
        out = StyledShape(kStyleHull, PlatedForm(0), static_cast<uint32_t>(c.id));
    else if (c.kind == "platingcor")
        out = StyledShape(kStyleHull, PlatedForm(1), static_cast<uint32_t>(c.id));
    else
        out = StyledCube(kStyleHull, static_cast<uint32_t>(c.id));
    return 0;
}

int DisplayMaterial(const ComponentLine& c) {
    const Family* f = FindFamily(c.id);
    return f ? f->displayMaterial : 1;
}
