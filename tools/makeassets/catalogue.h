// Reading the two text catalogues the models are made for: config/text/components (which model
// files to write, and the id and kind that choose each model) and config/text/materials (the
// colours the contact sheet paints material voxels with). Depends on the standard library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ComponentLine {
    int id = 0;
    int lightRed = 0, lightGreen = 0, lightBlue = 0;
    std::string graphic;
    std::string kind;
    int variantOffset = 0;
    int overlayOffset = 0;
    std::string groups;
    int lineNumber = 0;
};

struct MaterialLine {
    int id = 0;
    int red = 0, green = 0, blue = 0, opacity = 255;
    std::string soundClass;
    std::string groups;
};

// Reads the components file in line order; 0 with a message on stderr when the file cannot be
// opened or a line is malformed.
int ReadComponents(const std::string& path, std::vector<ComponentLine>& out);
// Reads the materials file in line order; 0 with a message on stderr on failure.
int ReadMaterials(const std::string& path, std::vector<MaterialLine>& out);
