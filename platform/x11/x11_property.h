// One window property as XGetWindowProperty hands it over: its type, format,
// items and what is left unread, with the server's copy of the items freed
// when the object goes.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

class X11Property {
 public:
  // Reads up to |max_words| 32-bit units of |property| of |window| when it
  // has |type| (AnyPropertyType takes any), deleting the property after the
  // read when |remove| is set and nothing is left unread.
  X11Property(Display* display, Window window, Atom property, Atom type, long max_words,
              bool remove = false);
  ~X11Property();
  X11Property(const X11Property&) = delete;
  X11Property& operator=(const X11Property&) = delete;

  // Whether the request itself succeeded (a missing property still does,
  // with no items).
  bool read() const { return read_; }
  Atom type() const { return type_; }
  int format() const { return format_; }
  unsigned long count() const { return count_; }
  unsigned long remaining() const { return remaining_; }
  const unsigned char* data() const { return data_; }
  // Read, with items, of |type| and |format|.
  bool Holds(Atom type, int format) const;
  // The items of a format-32 property: Xlib hands them over as longs.
  const long* longs() const { return reinterpret_cast<const long*>(data_); }

 private:
  bool read_ = false;
  Atom type_ = None;
  int format_ = 0;
  unsigned long count_ = 0;
  unsigned long remaining_ = 0;
  unsigned char* data_ = nullptr;
};

}  // namespace platform::x11
