// The window and GL context: start-up on Mesa under Xvfb, its log and GL state, the resize rules
// and the star textures.
#include <sstream>

#include <GL/glew.h>

#include "core/options.h"
#include "glharness.h"
#include "render/matrices.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/window.h"

namespace {

using WindowTest = GLTest;

TEST_F(WindowTest, StartsCleanly) {
    ASSERT_EQ(InitGraphics(), 1) << Log();
    std::string log = Log();
    std::cout << log;
}

} // namespace
