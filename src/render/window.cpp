// The window, the GL context and the GLFW 3 platform layer; see window.h.
#include "render/window.h"

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "player/keys.h"
#include "render/glutil.h"
#include "render/images.h"
#include "render/matrices.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/sky.h"
#include "ship/voxels.h"

uint32_t Skybox[6];

namespace {

GLFWwindow* Window;

// Input state as the events arrive on the main thread; read from any thread.
std::atomic<uint8_t> KeyState[KeyLast + 1];
std::atomic<uint8_t> ButtonState[GLFW_MOUSE_BUTTON_LAST + 1];
std::atomic<bool> Focused{false};
std::atomic<bool> Minimised{false};
// The wheel position as GLFW 2 reported it: the sum of the vertical scroll offsets.
double WheelPosition;

KeyHandler OnKey;
CharacterHandler OnCharacter;
MouseButtonHandler OnMouseButton;
MousePosHandler OnMousePos;
MouseWheelHandler OnMouseWheel;

const auto ClockStart = std::chrono::steady_clock::now();

// Window events so far (input, resize, focus, expose): each may change the picture.
std::atomic<uint64_t> WindowEvents{0};
// The last cursor position reported, so that a report of the same place is no event.
double LastCursorX = -1.0e9, LastCursorY = -1.0e9;

void CountWindowEvent() {
    WindowEvents.fetch_add(1, std::memory_order_relaxed);
}

// An uncovered or damaged window shows nothing until the next frame is drawn.
void RefreshRequested(GLFWwindow*) {
    CountWindowEvent();
}

void ReportGlfwError(int, const char* description) {
    Warn(std::string("GLFW: ") + description);
}

// The close button asks the task loops to stop; the window stays open until shutdown.
void CloseRequested(GLFWwindow* window) {
    ExitQuorvane();
    glfwSetWindowShouldClose(window, GLFW_FALSE);
}

void WindowResized(GLFWwindow*, int width, int height) {
    CountWindowEvent();
    Resize(width, height);
}

void FocusChanged(GLFWwindow*, int focused) {
    CountWindowEvent();
    Focused = focused == GLFW_TRUE;
}

void IconifyChanged(GLFWwindow*, int iconified) {
    CountWindowEvent();
    Minimised = iconified == GLFW_TRUE;
}

void KeyEvent(GLFWwindow*, int key, int, int action, int) {
    CountWindowEvent();
    if (action == GLFW_REPEAT) return;
    int32_t code = KeyFromGlfw3(key);
    if (code < 0) return;
    int pressed = action == GLFW_PRESS ? 1 : 0;
    KeyState[code] = static_cast<uint8_t>(pressed);
    if (OnKey) OnKey(code, pressed);
}

void CharacterEvent(GLFWwindow*, unsigned int codepoint) {
    CountWindowEvent();
    if (OnCharacter) OnCharacter(static_cast<int>(codepoint), 1);
}

void MouseButtonEvent(GLFWwindow*, int button, int action, int) {
    CountWindowEvent();
    if (button < 0 || button > GLFW_MOUSE_BUTTON_LAST) return;
    int pressed = action == GLFW_PRESS ? 1 : 0;
    ButtonState[button] = static_cast<uint8_t>(pressed);
    if (OnMouseButton) OnMouseButton(button, pressed);
}

void CursorEvent(GLFWwindow*, double x, double y) {
    if (x != LastCursorX || y != LastCursorY) CountWindowEvent();
    LastCursorX = x;
    LastCursorY = y;
    if (OnMousePos) OnMousePos(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

void ScrollEvent(GLFWwindow*, double, double offset) {
    CountWindowEvent();
    int before = static_cast<int>(WheelPosition);
    WheelPosition += offset;
    int after = static_cast<int>(WheelPosition);
    if (after != before && OnMouseWheel) OnMouseWheel(after);
}

// Each hint followed by its labelled check. Hints that a core profile does not have are not set
// (they would only raise GL errors); their checks stay, so the labels still appear in order.
void SetHints() {
    struct {
        GLenum Target; // 0: not in a core profile
        const char* Label;
    } const hints[] = {
        {0, "glhint1"}, // perspective correction
        {GL_FRAGMENT_SHADER_DERIVATIVE_HINT, "glhint2"},
        {0, "glhint3"}, // clip volume clipping
        {0, "glhint4"}, // mipmap generation
        {GL_LINE_SMOOTH_HINT, "glhint5"},
        {0, "glhint6"}, // point smooth
        {GL_POLYGON_SMOOTH_HINT, "glhint7"},
        {GL_TEXTURE_COMPRESSION_HINT, "glhint8"},
    };
    for (const auto& hint : hints) {
        if (hint.Target) glHint(hint.Target, GL_FASTEST);
        GLError(hint.Label);
    }
}

// Loads the six star images into their textures through one shared buffer.
int LoadStarTextures() {
    const size_t side = 1024, bytes = side * side * 4;
    glActiveTexture(GL_TEXTURE2);
    // Zeroed, so that a missing first image gives a black texture.
    uint8_t* buffer = static_cast<uint8_t*>(calloc(bytes, 1));
    if (!buffer) return Error("Could not allocate memory for skybox texture.");
    glGenTextures(6, Skybox);
    GLError("Skybox pre-init");
    for (int i = 0; i < 6; i++) {
        char path[64];
        snprintf(path, sizeof path, "config/graphics/stars/stars%d.png", i + 1);
        LoadPNG(buffer, bytes, path);
        UploadTexture2D(Skybox[i], side, side, buffer, {.Opaque = true, .Mipmaps = true, .RepeatS = true});
    }
    GLError("Skybox init");
    free(buffer);
    return 1;
}

// Opens the window (full screen at the desktop size when asked) with its context current.
bool OpenWindow() {
    Options& o = QuorvaneOptions;
    GLFWmonitor* monitor = nullptr;
    if (o.FullScreen) {
        monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (mode) {
            o.ScreenWidth = o.FullScreenWidth = o.WindowWidth = static_cast<uint16_t>(mode->width);
            o.ScreenHeight = o.FullScreenHeight = o.WindowHeight = static_cast<uint16_t>(mode->height);
        } else {
            Warn("No monitor for full screen; opening a window");
            monitor = nullptr;
        }
    }
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    int width = o.ScreenWidth ? o.ScreenWidth : 640, height = o.ScreenHeight ? o.ScreenHeight : 480;
    // A window larger than the screen can end the game in Xlib, at every start once its size is
    // saved: it is kept within the monitor (and at least 640 x 480), and that size is what is kept.
    GLFWmonitor* primary = monitor ? monitor : glfwGetPrimaryMonitor();
    if (const GLFWvidmode* screen = primary ? glfwGetVideoMode(primary) : nullptr) {
        int fitWidth = std::max(std::min(width, screen->width), 640);
        int fitHeight = std::max(std::min(height, screen->height), 480);
        if (fitWidth != width || fitHeight != height) {
            Warn("The window size " + std::to_string(width) + " x " + std::to_string(height) +
                 " does not fit the screen; it opens at " + std::to_string(fitWidth) + " x " +
                 std::to_string(fitHeight));
            width = fitWidth;
            height = fitHeight;
            o.ScreenWidth = static_cast<uint16_t>(width);
            o.ScreenHeight = static_cast<uint16_t>(height);
            if (o.WindowWidth) o.WindowWidth = o.ScreenWidth;
            if (o.WindowHeight) o.WindowHeight = o.ScreenHeight;
        }
    }
    Window = glfwCreateWindow(width, height, "QuorvaneShip", monitor, nullptr);
    if (!Window) return false;
    glfwMakeContextCurrent(Window);
    return true;
}

void InstallCallbacks() {
    glfwSetWindowCloseCallback(Window, CloseRequested);
    glfwSetWindowSizeCallback(Window, WindowResized);
    glfwSetWindowFocusCallback(Window, FocusChanged);
    glfwSetWindowIconifyCallback(Window, IconifyChanged);
    glfwSetKeyCallback(Window, KeyEvent);
    glfwSetCharCallback(Window, CharacterEvent);
    glfwSetMouseButtonCallback(Window, MouseButtonEvent);
    glfwSetCursorPosCallback(Window, CursorEvent);
    glfwSetScrollCallback(Window, ScrollEvent);
    glfwSetWindowRefreshCallback(Window, RefreshRequested);
    Focused = glfwGetWindowAttrib(Window, GLFW_FOCUSED) == GLFW_TRUE;
    Minimised = glfwGetWindowAttrib(Window, GLFW_ICONIFIED) == GLFW_TRUE;
}

} // namespace

int InitGraphics() {
    Options& o = QuorvaneOptions;
    glfwSetErrorCallback(ReportGlfwError);
    if (!glfwInit()) return Error("Failed to Initialize glfw");

    glfwWindowHint(GLFW_SAMPLES, o.AntiAliasing);
    Alert("Trying MacOSX window method");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    if (!OpenWindow()) return Error("Unable to open a window with an OpenGL 3.2 core context");
    Warn("We're in strict mode. Disabling old-style opengl calls");

    InstallCallbacks();
    glfwSwapInterval(0);
    // Without an options file no size has been applied yet: use the window's own.
    int width = o.WindowWidth, height = o.WindowHeight;
    if (width == 0 || height == 0) glfwGetWindowSize(Window, &width, &height);
    Resize(width, height);

    glewExperimental = GL_TRUE;
    GLenum glew = glewInit();
    if (glew != GLEW_OK) InfoS("Glew Error:", reinterpret_cast<const char*>(glewGetErrorString(glew)));
    // Some drivers leave an error behind glewInit in a core profile; the checks below report only
    // the game's own.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
    }

    InfoI("glfw GL Major Version:", glfwGetWindowAttrib(Window, GLFW_CONTEXT_VERSION_MAJOR));
    InfoI("glfw GL Minor Version:", glfwGetWindowAttrib(Window, GLFW_CONTEXT_VERSION_MINOR));
    if (!CalculateOpenGLFallback()) return Error("Absolutely unable to get an appropriate window. Sorry.");
    if (!glDrawElementsInstanced)
        Error("We weren't able to grab full opengl access to glDrawElementsInstanced. We're probably going "
              "to crash and burn now.");

    // GLFW 3 cannot report the samples a window got: the requested count stands in for it.
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    InfoIXYZ("FSAA", o.AntiAliasing, o.AntiAliasing, samples);
    GLError("Early init");

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    GLError("Clear init");

    // Smooth shading is what a core profile always does; it has no switch for it.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glDepthRange(0.0, 1.0);
    GLError("Opengl misc settings");

    // Multisampling is on by default in GL: switch it off when none was asked for.
    if (o.AntiAliasing)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    GLError("Antialias init");

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLError("Blend init");

    // Clockwise triangles are culled; the frame switches the front face per pass. Polygons are
    // filled on both sides by default, and a core profile has no separate back-face mode.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    GLError("Cull init");

    SetHints();

    glDisable(GL_DITHER);
    GLError("DisableDither");
    // Sample shading exists from OpenGL 4.0 on (or with its extension).
    if (GLEW_VERSION_4_0 || GLEW_ARB_sample_shading) glDisable(GL_SAMPLE_SHADING);
    GLError("DisableSampleShading");

    if (!InitShaders()) return Error("Unable to initialize 3D shaders");
    GLError("PostInit3dShaders");
    if (!Init2DShaders()) return Error("Unable to initialize 2D shaders");
    GLError("PostInit2dShaders");

    if (!LoadStarTextures()) return 0;
    if (!InitSky(Skybox)) return 0;

    if (!InitializeFreeVoxels()) return 0;
    for (GraphicBlock* preview : {&SpecialObjectGraphicBlock, &HeldPreviewGraphicBlock}) {
        preview->LightCount = 1;
        // A window opened again (after ReleaseGraphics) replaces the light of the previous start.
        free(preview->Lights);
        preview->Lights = static_cast<Light*>(calloc(1, sizeof(Light)));
        if (!preview->Lights) return Error("Could not allocate the block preview's light");
        preview->Lights[0] = Light{0, 0, 0, 255, 255, 255, 0};
    }

    GLError("Init");
    return 1;
}

void Resize(int width, int height) {
    Options& o = QuorvaneOptions;
    if (width < 640) width = 640;
    if (height < 480) height = 480;
    o.ScreenWidth = o.WindowWidth = static_cast<uint16_t>(width);
    o.ScreenHeight = o.WindowHeight = static_cast<uint16_t>(height);
    o.GuiScaleX = static_cast<float>(width) * (1.0f / 1920.0f);
    o.GuiScaleY = static_cast<float>(height) * (1.0f / 1080.0f);
    o.GuiTextScale = o.GuiScaleX < o.GuiScaleY ? o.GuiScaleX : o.GuiScaleY;
    glViewport(0, 0, width, height);
    BuildProjectionMatrix(Projection, o.FOV, static_cast<float>(width) / static_cast<float>(height), 0.1f,
                          10000.0f);
    BuildOrthoProjectionMatrix(Projection2D);
}

int CalculateOpenGLFallback() {
    return CalculateOpenGLFallbackFrom(reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                                       reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

int CalculateOpenGLFallbackFrom(const char* version, const char* renderer) {
    if (!version) version = "0.0.0";
    if (!renderer) renderer = "Unknown Renderer - This may be a bad sign.";
    InfoS("OpenGL Version:", version);
    InfoS("Graphics Card :", renderer);
    // The first two parts between dots, each read as a decimal number.
    std::string text = version;
    size_t start = text.find_first_not_of('.');
    int major = 0, minor = 0;
    if (start != std::string::npos) {
        major = atoi(text.c_str() + start);
        size_t dot = text.find('.', start);
        if (dot != std::string::npos) {
            size_t next = text.find_first_not_of('.', dot);
            if (next != std::string::npos) minor = atoi(text.c_str() + next);
        }
    }
    if (major == 0) {
        Error("I have no idea what version of Opengl we're on. This is probably bad new. I'm going to try to "
              "run "
              "anyway, though. Good luck!");
        return 1;
    }
    if (major > 3 || (major == 3 && minor > 0)) return 1;
    return Error(
        "QuorvaneShip requires at least opengl 3.1 to run. If this is NOT an integrated card, you may be "
        "able to update your opengl version by updating your drivers from ATI/AMD or Nvidia.");
}

void ReleaseGraphics() {
    if (Window) glfwDestroyWindow(Window);
    Window = nullptr;
    glfwTerminate();
}

double GetTime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - ClockStart).count();
}

void SleepSeconds(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void SwapBuffers() {
    if (Window) glfwSwapBuffers(Window);
    glfwPollEvents();
}

void PollEvents() {
    glfwPollEvents();
}

uint64_t WindowEventSerial() {
    return WindowEvents.load(std::memory_order_relaxed);
}

bool WindowActive() {
    return Focused;
}

bool WindowIconified() {
    return Minimised;
}

void ShowMouseCursor(bool shown) {
    if (Window) glfwSetInputMode(Window, GLFW_CURSOR, shown ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_DISABLED);
}

void SetMousePos(int x, int y) {
    if (Window) glfwSetCursorPos(Window, x, y);
}

bool KeyHeld(int32_t key) {
    if (BindingToGlfw3(key) == GLFW_KEY_UNKNOWN) return false;
    return KeyState[key] != 0;
}

bool MouseButtonHeld(int button) {
    if (button < 0 || button > GLFW_MOUSE_BUTTON_LAST) return false;
    return ButtonState[button] != 0;
}

int GetMouseWheel() {
    return static_cast<int>(WheelPosition);
}

void SetMouseWheel(int position) {
    WheelPosition = position;
}

void SetKeyHandler(KeyHandler handler) {
    OnKey = handler;
}
void SetCharacterHandler(CharacterHandler handler) {
    OnCharacter = handler;
}
void SetMouseButtonHandler(MouseButtonHandler handler) {
    OnMouseButton = handler;
}
void SetMousePosHandler(MousePosHandler handler) {
    OnMousePos = handler;
}
void SetMouseWheelHandler(MouseWheelHandler handler) {
    OnMouseWheel = handler;
}
