// Touch and pen input from XInput 2.2, as the window code reads it on
// Windows. A finger is a touch input of WM_TOUCH (the windows register for
// touch): only the primary finger, the one that touched while no other did,
// as the window code reads only the first input of a message. A pen is a
// pointer of WM_POINTERDOWN, WM_POINTERUPDATE and WM_POINTERUP, of type
// PT_PEN, with the pressure of its device's pressure axis.
//
// Mouse input made from them is delivered once: the X server makes no
// pointer events of a touch for a window that takes touch events, so a
// touch that the window left to the default procedure (its handle still
// open) becomes mouse messages here, as Windows promotes it; a pen's device
// also moves the pointer, so the core pointer event that follows a pen
// event the window took (same server time) is dropped.
//
// Pure translation: the back-end hands it the device events of its windows
// and sends the messages it returns; tests hand it recorded events.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/window/geometry.h"
#include "platform/window/touch_pointer_input.h"
#include "platform/window/window_messages.h"

namespace platform::x11 {

class Xi2Input : public TouchPointerSource {
 public:
  // What a device (a slave device of the server) is to us.
  struct Device {
    enum class Kind { kOther, kTouch, kPen };
    Kind kind = Kind::kOther;
    int pressure_axis = -1;  // valuator number, -1 without one
    double pressure_min = 0;
    double pressure_max = 0;
  };
  // A window message made of a device event.
  struct Message {
    Window window = 0;
    uint32_t message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    Point client;  // the event's point in the window
    Time time = 0;
  };

  // The kind of a device from its classes: a direct touch class makes a
  // touch screen; a pressure axis on a device named as a stylus, pen or
  // eraser (or any pressure axis on a device without buttons of a mouse)
  // makes a pen.
  static Device Classify(Display* display, const XIDeviceInfo& info);

  void SetDevice(int device_id, const Device& device) { devices_[device_id] = device; }
  void ClearDevices() { devices_.clear(); }
  const std::map<int, Device>& devices() const { return devices_; }

  // The messages one XI2 device event stands for (none for events of other
  // devices, of fingers that are not the primary one, or of pen buttons
  // other than the tip).
  std::vector<Message> Translate(const XIDeviceEvent& event);

  // After a WM_TOUCH was sent: the mouse message that stands for the touch
  // when the window left its handle open, which is then closed.
  std::optional<Message> MouseForUnclaimedTouch(const Message& touch);
  // After a pointer message was sent: the window's answer. A pointer the
  // window took makes the core pointer events of the same time duplicates.
  void PointerAnswered(const Message& pointer, LRESULT result);
  bool IsCoreDuplicate(Time time) const { return claimed_time_ != 0 && time == claimed_time_; }

  // TouchPointerSource.
  bool GetTouchInputInfo(HTOUCHINPUT handle, uint32_t count, TOUCHINPUT* inputs) override;
  bool CloseTouchInputHandle(HTOUCHINPUT handle) override;
  bool GetPointerType(uint32_t pointer_id, uint32_t* type) override;
  bool GetPointerTouchInfo(uint32_t pointer_id, PointerSample* sample) override;
  bool GetPointerPenInfo(uint32_t pointer_id, PointerSample* sample) override;

  size_t OpenTouchHandles() const { return touches_.size(); }
  // The pointer id of a pen device's messages.
  static uint32_t PenPointerId(int device_id) { return 0x100u + static_cast<uint32_t>(device_id & 0xFF); }

 private:
  std::vector<Message> TranslateTouch(const XIDeviceEvent& event);
  std::vector<Message> TranslatePen(const XIDeviceEvent& event, const Device& device);
  // The pen's pressure (0 ... 1024) when the event carries its axis.
  std::optional<uint32_t> Pressure(const XIDeviceEvent& event, const Device& device) const;

  std::map<int, Device> devices_;
  // The primary finger: its server touch id and our id for it.
  std::optional<int> primary_touch_;
  uint32_t primary_id_ = 0;
  uint32_t next_touch_id_ = 1;
  HTOUCHINPUT next_handle_ = 1;
  std::map<HTOUCHINPUT, TOUCHINPUT> touches_;
  struct PenState {
    bool down = false;
    PointerSample sample;
  };
  std::map<uint32_t, PenState> pens_;
  Time claimed_time_ = 0;
};

}  // namespace platform::x11
