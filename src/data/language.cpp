// The language file; see language.h.
#include "data/language.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "data/catalogue.h"
#include "data/components.h"
#include "data/materials.h"

char* LanguageArray[LanguageLines] = {};

namespace {

constexpr const char* GuiEndLine = "0 #MatStart";
constexpr const char* MaterialEndWord = "#ComStart";
constexpr const char* ComponentEndWord = "#CatStart";

// Replaces an owned text with a copy of text.
void SetText(char** slot, const char* text) {
    free(*slot);
    *slot = strdup2(text);
}

// Reads whitespace-separated words from the name sections, counting lines, and can skip the
// rest of the current line.
class WordReader {
  public:
    explicit WordReader(FILE* file, int line) : file_(file), line_(line) {}

    // The next word; false at end of file. The white space after the word is left unread, so
    // that SkipLine stays on the word's own line.
    bool Next(std::string* word) {
        word->clear();
        int c;
        while ((c = fgetc(file_)) != EOF && std::isspace(c)) {
            if (c == '\n') line_++;
        }
        while (c != EOF && !std::isspace(c)) {
            word->push_back(static_cast<char>(c));
            c = fgetc(file_);
        }
        if (c != EOF) ungetc(c, file_);
        return !word->empty();
    }

    void SkipLine() {
        int c;
        while ((c = fgetc(file_)) != EOF && c != '\n') {
        }
        if (c == '\n') line_++;
    }

    int Line() const { return line_; }

  private:
    FILE* file_;
    int line_;
};

// Sets the name of the first table entry whose id is number; when no entry has it, names the
// terminator "Unknown" and returns false.
template <typename Record> bool NameEntry(Record* table, int64_t number, const std::string& word) {
    if (!table) return false;
    size_t i = 1;
    while (table[i].id != 0 && table[i].id != number)
        i++;
    if (table[i].id == 0) {
        SetText(&table[i].name, "Unknown");
        return false;
    }
    SetText(&table[i].name, word.c_str());
    return true;
}

// Reads one name section up to its end word. False at end of file before the end word.
template <typename Record>
bool ReadNames(WordReader* reader, Record* table, const char* endWord, const char* malformedAlert,
               bool reportExcess) {
    std::string numberWord, word;
    while (reader->Next(&numberWord)) {
        int64_t number;
        if (!ParseInteger(numberWord, &number) || !reader->Next(&word)) {
            Alert(malformedAlert);
            InfoI("Language file line", reader->Line());
            reader->SkipLine();
            continue;
        }
        if (word == endWord) return true;
        if (number == 0) continue;
        if (!NameEntry(table, number, word) && reportExcess) {
            InfoI("Excess UID in language file:", static_cast<int>(number));
        }
    }
    return false;
}

// The name a variant takes from its base: the first named entry along its chain of variant
// offsets, or null when the chain reaches no name.
const char* BaseName(size_t index, size_t count) {
    for (size_t hops = 0; hops <= count; hops++) {
        const Component* component = &ComponentsArray[index];
        if (component->name) return component->name;
        if (component->variantOffset == 0) return nullptr;
        long base = static_cast<long>(index) + component->variantOffset;
        if (base < 1 || base > static_cast<long>(count)) return nullptr;
        index = static_cast<size_t>(base);
    }
    return nullptr;
}

// Gives every entry that is still without a text its default: variants their base's name,
// other components and materials "Unknown", GUI lines the empty text.
void NameTheRest() {
    if (ComponentsArray) {
        size_t count = 0;
        while (ComponentsArray[count + 1].id != 0)
            count++;
        for (size_t i = 1; i <= count; i++) {
            Component* component = &ComponentsArray[i];
            if (component->name) continue;
            const char* base = BaseName(i, count);
            component->name = strdup2(base ? base : "Unknown");
        }
    }
    for (size_t i = 1; MaterialsArray && MaterialsArray[i].id != 0; i++) {
        if (!MaterialsArray[i].name) MaterialsArray[i].name = strdup2("Unknown");
    }
    for (char*& line : LanguageArray) {
        if (!line) line = strdup2("");
    }
}

// Ends a failed load: defaults for whatever is missing, then the error.
int FailTextLoad(FILE* file, const std::string& message) {
    if (file) fclose(file);
    NameTheRest();
    return Error(message);
}

} // namespace

int TextLoad() {
    std::string path = "config/language/" + QuorvaneOptions.Language;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return FailTextLoad(nullptr, "Could not open language file!");

    SetText(&LanguageArray[0], "");
    std::string line;
    int lineNumber = 0;
    bool guiEnded = false;
    while (!guiEnded && ReadTextLine(file, &line)) {
        lineNumber++;
        if (line.size() > static_cast<size_t>(LanguageLineLength)) {
            Warn("Language file line " + std::to_string(lineNumber) + " is longer than " +
                 std::to_string(LanguageLineLength) + " characters; the rest of it is dropped");
            line.resize(LanguageLineLength);
        }
        guiEnded = line == GuiEndLine;
        if (lineNumber < LanguageLines) {
            SetText(&LanguageArray[lineNumber], line.c_str());
        } else if (lineNumber == LanguageLines) {
            Warn("Language file has more GUI lines than the 1023 that are kept; the rest are dropped");
        }
    }
    if (!guiEnded) return FailTextLoad(file, "Language file ends without the line \"0 #MatStart\"");

    WordReader reader(file, lineNumber + 1);
    if (!ReadNames(&reader, MaterialsArray, MaterialEndWord, "Error in language file in Material section",
                   false)) {
        return FailTextLoad(file, "Language file ends without the material names' end \"0 #ComStart\"");
    }
    if (!ReadNames(&reader, ComponentsArray, ComponentEndWord, "Error in language file in Component section",
                   true)) {
        return FailTextLoad(file, "Language file ends without the component names' end \"0 #CatStart\"");
    }
    fclose(file);
    NameTheRest();
    return Alert("Successfully loaded language file!");
}
