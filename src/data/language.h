// The language file "config/language/<Language>": the GUI's text lines (LanguageArray, by line
// number) and the display names of materials and components, by id. Depends on core/log,
// core/options, core/util, data/materials and data/components.
#pragma once

inline constexpr int LanguageLines = 1024;
// Characters kept of one GUI line.
inline constexpr int LanguageLineLength = 191;

// Entry 0 is empty; entry k is line k of the language file. Every entry is an owned copy
// (strdup2) after TextLoad, the empty text where the file gave none.
extern char* LanguageArray[LanguageLines];

// Reads the language file: the GUI lines up to "0 #MatStart", then the material names up to
// "0 #ComStart", then the component names up to "0 #CatStart". Afterwards, whatever happened,
// unnamed variants take their base component's name, other unnamed entries "Unknown", and
// missing GUI lines the empty text. Returns 1 after "Successfully loaded language file!", or 0
// when the file cannot be opened or a section marker is missing.
int TextLoad();
