#include "platform/x11/x11_window_manager.h"

#include <X11/Xatom.h>

#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_property.h"

namespace platform::x11 {
namespace {

// The window a "_NET_SUPPORTING_WM_CHECK" property of |window| names, or None.
Window CheckWindowOf(Display* display, Window window, Atom check) {
  const X11Property property(display, window, check, XA_WINDOW, 1);
  if (!property.Holds(XA_WINDOW, 32) || property.count() != 1) return None;
  return static_cast<Window>(property.longs()[0]);
}

}  // namespace

bool HasWindowManager(Display* display, Window root) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window named = CheckWindowOf(display, root, check);
  if (named == None) return false;
  // The named window may be gone: the trap takes the error of reading it.
  X11ErrorTrap trap(display);
  const Window confirmed = CheckWindowOf(display, named, check);
  return trap.SyncAndCheck() && confirmed == named;
}

}  // namespace platform::x11
