// The generators of makeassets: each writes one kind of generated game data under the source
// tree's config/ folder, deterministically. New kinds of data (images, sounds) add a generator
// in their own source file and a line in main.cpp's table. Depends on the standard library.
#pragma once

#include <string>

// Writes config/graphics/components/<graphic>.3mp for every line of config/text/components.
// Returns 1 on success, 0 on failure (with a message on stderr).
int GenerateComponentModels(const std::string& sourceDir);
// Writes the six star backdrop images config/graphics/stars/stars1.png ... stars6.png.
int GenerateStarImages(const std::string& sourceDir);
// Writes every GUI and HUD image the button styles name under config/graphics/gui/, hud/ and misc/.
int GenerateGuiImages(const std::string& sourceDir);

// Writes every sound effect of the game's sound-slot table into config/audio/sounds/.
int GenerateSounds(const std::string& sourceDir);
// Writes the game's music, the theme and the other pieces, into config/audio/music/.
int GenerateMusic(const std::string& sourceDir);

// Renders every component model, labelled by id, into one PNG.
int WriteContactSheet(const std::string& sourceDir, const std::string& pngPath);
// Renders small placed scenes (wire, pipe, bone and artery runs, a plated box with edges and
// corners, the multi-block objects) with the placement rules' orientations, into one PNG.
int WriteOrientationSheet(const std::string& sourceDir, const std::string& pngPath);
