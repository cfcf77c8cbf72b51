// Whether a window manager runs on a screen, by the check window managers
// publish for it.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// True when the root window's "_NET_SUPPORTING_WM_CHECK" names a window that
// carries the same property naming itself: a manager that has exited can
// leave the root's property behind, naming a window that is gone.
bool HasWindowManager(Display* display, Window root);

}  // namespace platform::x11
