#include "app/x_server.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace tarvex {

std::optional<std::string> MissingXServer() {
    // The preview's player draws into an X window, so the program needs an X server even on a
    // Wayland desktop, where XWayland is one.
    constexpr const char* kNeeds = "Tarvex needs an X server (on a Wayland desktop, XWayland)";
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return std::string("no X server to show the windows on: DISPLAY is not set; ") + kNeeds;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (reached)
        return std::nullopt;
    return "cannot reach the X server of DISPLAY=" + std::string(display) + "; " + kNeeds;
}

}  // namespace tarvex
