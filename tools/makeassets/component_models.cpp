// The component-model generator: one .3mp file per line of the components catalogue, chosen
// by id, with a check that every model the rules treat as a full block really is closed.
#include "generators.h"
#include "model_file.h"
#include "models.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

namespace {
// Component ids whose blocks hide their neighbours' faces when made of an opaque material.
bool HidesFaces(int id) {
    return id == 2 || id == 24 || id == 90 || id == 91 || id == 900 || (id >= 10 && id <= 14) ||
           (id >= 60 && id <= 69) || (id >= 200 && id <= 219) || (id >= 320 && id <= 329) ||
           (id >= 400 && id <= 459) || (id >= 760 && id <= 769);
}
} // namespace

int GenerateComponentModels(const std::string& sourceDir) {
    std::vector<ComponentLine> lines;
    if (!ReadComponents(sourceDir + "/config/text/components", lines)) return 0;
    std::string dir = sourceDir + "/config/graphics/components";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "makeassets: unable to create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 0;
    }
    std::set<std::string> written;
    int ok = 1;
    for (const ComponentLine& c : lines) {
        if (!written.insert(c.graphic).second) {
            std::fprintf(stderr, "makeassets: graphic %s is named by more than one line (line %d)\n",
                         c.graphic.c_str(), c.lineNumber);
            ok = 0;
            continue;
        }
        Model m;
        if (!BuildComponentModel(c, m))
            std::fprintf(stderr,
                         "makeassets: no model is made for component %d (line %d); using a plain cube\n",
                         c.id, c.lineNumber);
        if (HidesFaces(c.id) && !AllFacesClosed(m)) {
            std::fprintf(stderr, "makeassets: model of component %d must close all six faces\n", c.id);
            ok = 0;
        }
        if (FilledCount(m) == 0) {
            std::fprintf(stderr, "makeassets: model of component %d is empty\n", c.id);
            ok = 0;
        }
        if (!Write3mp(dir + "/" + c.graphic + ".3mp", m)) ok = 0;
    }
    return ok;
}
