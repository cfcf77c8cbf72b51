/*
 * Wraps one XGetWindowProperty call, keeping what it hands back and freeing the returned items
 * when the object goes.
 */
#include "platform/x11/x11_property.h"

namespace platform::x11 {

X11Property::X11Property(Display* display, Window window, Atom property, Atom type,
                         long max_words, bool remove) {
  read_ = XGetWindowProperty(display, window, property, 0, max_words, remove ? True : False, type,
                             &type_, &format_, &count_, &remaining_, &data_) == Success;
}

X11Property::~X11Property() {
  // data_ stays null when nothing was handed over, so only real items are freed.
  if (data_ != nullptr) XFree(data_);
}

bool X11Property::Holds(Atom type, int format) const {
  return read_ && data_ != nullptr && type_ == type && format_ == format;
}

}  // namespace platform::x11
