// X requests for the GL tests; see xwindow.h. Kept apart because Xlib's macros clash with
// GoogleTest's names.
#include "xwindow.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

bool SendCloseRequest(const std::string& windowId) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(windowId);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0;
}

bool TakeFocusAway() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XSetInputFocus(display, None, RevertToNone, CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

void KeepGLDriverLoaded() {
    static Display* display = nullptr;
    if (display) return;
    display = XOpenDisplay(nullptr);
    if (!display) return;
    // Listing the frame-buffer configurations makes Mesa set up the screen, loading its driver.
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    if (configs) XFree(configs);
}
