// The driver version check that decides whether the game can render: 3.1 and later go on, 3.0
// and older stop, an unreadable version goes on with a warning.
#include <gtest/gtest.h>

#include "core/log.h"
#include "render/window.h"
#include "testutil.h"

namespace {

// Feeds version strings and a renderer name to the OpenGL version check, then compares both the
// returned verdict and the text written to errors.txt. Each call gets a restarted log, so the
// assertions see only what that one call wrote.
class OpenGLVersionTest : public TempDirTest {};

TEST_F(OpenGLVersionTest, VersionDecidesWhetherRenderingGoesOn) {
    const char* tooOld = "*ERR: QuorvaneShip requires at least opengl 3.1 to run.";
    const char* unknown = "*ERR: I have no idea what version of Opengl we're on.";
    struct Case {
        const char* version;
        int result;
        const char* message; // null: no error line
    } cases[] = {
        {"3.0 Mesa 10.1", 0, tooOld},
        {"2.1", 0, tooOld},
        {"3.1", 1, nullptr},
        {"3.1.0 NVIDIA 300.1", 1, nullptr},
        {"4.1 ATI-1.2", 1, nullptr},
        {"4.5 (Core Profile) Mesa 22.3.6", 1, nullptr},
        {"3.10", 1, nullptr},
        {"10.0", 1, nullptr},
        {"3", 0, tooOld},
        {nullptr, 1, unknown},
        {"", 1, unknown},
        {"OpenGL ES 3.2", 1, unknown},
    };
    // Major and minor count as whole numbers: "3.10" and "10.0" pass although a text or decimal
    // comparison could rank them low, and "3" without a minor part is too old.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "no version string");
        InitErrorSystem();
        EXPECT_EQ(CalculateOpenGLFallbackFrom(c.version, "Test Card"), c.result);
        std::string log = ReadFile("errors.txt");
        // A null version is logged as 0.0.0 yet still returns 1, so that placeholder must not be
        // judged as too old.
        std::string shown = c.version ? c.version : "0.0.0";
        EXPECT_NE(log.find("info: OpenGL Version: " + shown + " \ninfo: Graphics Card : Test Card \n"),
                  std::string::npos)
            << log;
        if (c.message) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("*ERR"), std::string::npos) << log;
        }
    }
    InitErrorSystem();
    CalculateOpenGLFallbackFrom("4.5", nullptr);
    EXPECT_NE(
        ReadFile("errors.txt").find("info: Graphics Card : Unknown Renderer - This may be a bad sign. \n"),
        std::string::npos);
}

} // namespace
