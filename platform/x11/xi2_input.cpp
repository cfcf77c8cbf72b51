/*
 * Translate looks up each event's source device among those registered by SetDevice, usually from
 * Classify. It hands touch events to TranslateTouch and pen button and motion events to
 * TranslatePen. TranslateTouch files each TOUCHINPUT under a fresh handle in touches_, where
 * GetTouchInputInfo reads it and CloseTouchInputHandle or MouseForUnclaimedTouch remove it.
 * TranslatePen keeps each pen's latest sample in pens_ for GetPointerPenInfo. PointerAnswered
 * records the time of a claimed pointer for IsCoreDuplicate.
 */
#include "platform/x11/xi2_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace platform::x11 {

namespace {

// lround rounds halves away from zero: 10.5 gives 11 and -10.5 gives -11.
Point Rounded(double x, double y) {
  return Point{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

// Taken by value so the copy can be lowercased: "USB Stylus" becomes "usb stylus" and matches.
bool NamesAPen(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.find("stylus") != std::string::npos || name.find("pen") != std::string::npos ||
         name.find("eraser") != std::string::npos;
}

}  // namespace

Xi2Input::Device Xi2Input::Classify(Display* display, const XIDeviceInfo& info) {
  Device device;
  // Master devices stay kOther; only slave pointers and floating slaves are classified.
  if (info.use != XISlavePointer && info.use != XIFloatingSlave) return device;
  bool direct_touch = false;
  for (int i = 0; i < info.num_classes; ++i) {
    const XIAnyClassInfo* any = info.classes[i];
    if (any->type == XITouchClass) {
      const auto* touch = reinterpret_cast<const XITouchClassInfo*>(any);
      if (touch->mode == XIDirectTouch) direct_touch = true;
    } else if (any->type == XIValuatorClass) {
      const auto* valuator = reinterpret_cast<const XIValuatorClassInfo*>(any);
      if (valuator->label == None) continue;
      char* label = XGetAtomName(display, valuator->label);
      // A range with max above min is required because Pressure divides by it. A later matching
      // axis replaces an earlier one.
      if (label != nullptr && std::string(label) == "Abs Pressure" && valuator->max > valuator->min) {
        device.pressure_axis = valuator->number;
        device.pressure_min = valuator->min;
        device.pressure_max = valuator->max;
      }
      if (label != nullptr) XFree(label);
    }
  }
  // A direct touch class outranks a pressure axis.
  if (direct_touch) {
    device.kind = Device::Kind::kTouch;
  } else if (device.pressure_axis >= 0 && NamesAPen(info.name != nullptr ? info.name : "")) {
    device.kind = Device::Kind::kPen;
  }
  return device;
}

std::vector<Xi2Input::Message> Xi2Input::Translate(const XIDeviceEvent& event) {
  const auto found = devices_.find(event.sourceid);
  if (found == devices_.end()) return {};
  const Device& device = found->second;
  switch (event.evtype) {
    case XI_TouchBegin:
    case XI_TouchUpdate:
    case XI_TouchEnd:
      return device.kind == Device::Kind::kTouch ? TranslateTouch(event) : std::vector<Message>{};
    case XI_ButtonPress:
    case XI_ButtonRelease:
    case XI_Motion:
      // Pointer events the server made of a touch are the touch's.
      if ((event.flags & XIPointerEmulated) != 0) return {};
      // Pen button and motion events become messages only for kPen devices.
      return device.kind == Device::Kind::kPen ? TranslatePen(event, device) : std::vector<Message>{};
    default:
      return {};
  }
}

std::vector<Xi2Input::Message> Xi2Input::TranslateTouch(const XIDeviceEvent& event) {
  uint32_t flags = 0;
  if (event.evtype == XI_TouchBegin) {
    // A finger that touches while another does is not the primary one.
    if (primary_touch_) return {};
    primary_touch_ = event.detail;
    // Our ids skip 0 when they wrap, so dwID is never 0: after 0xFFFFFFFF the next id is 1.
    primary_id_ = next_touch_id_++;
    if (next_touch_id_ == 0) next_touch_id_ = 1;
    flags = TOUCHEVENTF_DOWN;
  } else {
    if (!primary_touch_ || *primary_touch_ != event.detail) return {};
    flags = event.evtype == XI_TouchEnd ? TOUCHEVENTF_UP : TOUCHEVENTF_MOVE;
    // Releasing the primary lets the next TouchBegin claim it.
    if (event.evtype == XI_TouchEnd) primary_touch_.reset();
  }
  TOUCHINPUT input;
  // Coordinates are in hundredths of a pixel: a root_x of 12.5 gives 1250.
  input.x = static_cast<int32_t>(std::lround(event.root_x * 100));
  input.y = static_cast<int32_t>(std::lround(event.root_y * 100));
  input.dwID = primary_id_;
  input.dwFlags = flags;
  // Each message gets a new handle, which stays in touches_ until it is closed or turned into
  // mouse input.
  const HTOUCHINPUT handle = next_handle_++;
  touches_[handle] = input;
  Message message;
  message.window = event.event;
  message.message = WM_TOUCH;
  message.wparam = 1;
  message.lparam = static_cast<LPARAM>(handle);
  message.client = Rounded(event.event_x, event.event_y);
  message.time = event.time;
  return {message};
}

std::optional<uint32_t> Xi2Input::Pressure(const XIDeviceEvent& event, const Device& device) const {
  const int axis = device.pressure_axis;
  // mask_len is in bytes, so an axis beyond mask_len * 8 bits cannot be present.
  if (axis < 0 || axis >= event.valuators.mask_len * 8 || !XIMaskIsSet(event.valuators.mask, axis)) {
    return std::nullopt;
  }
  // The values are packed: one for each axis whose bit is set.
  int index = 0;
  // The index counts the set bits below the axis: with bits 0, 2 and 5 set and axis 5, the index
  // is 2.
  for (int i = 0; i < axis; ++i) index += XIMaskIsSet(event.valuators.mask, i) ? 1 : 0;
  const double value = event.valuators.values[index];
  // With min 0, max 2048 and a value of 512, the share is 0.25, which gives a pressure of 256; the
  // clamp keeps the result within 0 ... 1024.
  const double share = (value - device.pressure_min) / (device.pressure_max - device.pressure_min);
  return static_cast<uint32_t>(std::lround(std::clamp(share, 0.0, 1.0) * 1024));
}

std::vector<Xi2Input::Message> Xi2Input::TranslatePen(const XIDeviceEvent& event, const Device& device) {
  // Device 12 gives pointer id 0x10C.
  const uint32_t id = PenPointerId(event.sourceid);
  // operator[] creates the pen's state on its first event, so from then on GetPointerType reports
  // it.
  PenState& pen = pens_[id];
  uint32_t message = WM_POINTERUPDATE;
  if (event.evtype == XI_ButtonPress || event.evtype == XI_ButtonRelease) {
    // Only the tip touching the surface presses; the barrel buttons move
    // the pointer as a mouse's would.
    if (event.detail != 1) return {};
    message = event.evtype == XI_ButtonPress ? WM_POINTERDOWN : WM_POINTERUP;
    pen.down = event.evtype == XI_ButtonPress;
  }
  pen.sample.pixel_location = Rounded(event.root_x, event.root_y);
  // An event without the axis keeps the last pressure.
  if (const std::optional<uint32_t> pressure = Pressure(event, device)) pen.sample.pressure = *pressure;
  if (message == WM_POINTERUP) pen.sample.pressure = 0;
  Message m;
  m.window = event.event;
  m.message = message;
  m.wparam = MakeWParam(id & 0xFFFF, POINTER_MESSAGE_FLAG_PRIMARY);
  m.lparam = MakeLParam(pen.sample.pixel_location.x, pen.sample.pixel_location.y);
  m.client = Rounded(event.event_x, event.event_y);
  m.time = event.time;
  return {m};
}

std::optional<Xi2Input::Message> Xi2Input::MouseForUnclaimedTouch(const Message& touch) {
  // lparam holds the handle from TranslateTouch; a handle the window already closed is not found,
  // so no mouse message follows.
  const auto it = touches_.find(static_cast<HTOUCHINPUT>(touch.lparam));
  if (it == touches_.end()) return std::nullopt;
  const uint32_t flags = it->second.dwFlags;
  touches_.erase(it);
  Message mouse = touch;
  // The mouse message carries the window point, not the root point in hundredths.
  mouse.lparam = MakeLParam(touch.client.x, touch.client.y);
  if (flags & TOUCHEVENTF_DOWN) {
    mouse.message = WM_LBUTTONDOWN;
    mouse.wparam = MK_LBUTTON;
  } else if (flags & TOUCHEVENTF_UP) {
    mouse.message = WM_LBUTTONUP;
    mouse.wparam = 0;
  } else {
    mouse.message = WM_MOUSEMOVE;
    mouse.wparam = MK_LBUTTON;
  }
  return mouse;
}

void Xi2Input::PointerAnswered(const Message& pointer, LRESULT result) {
  // A message whose time is 0 never makes duplicates, because IsCoreDuplicate ignores 0.
  claimed_time_ = result == kPointerLeftToSystem ? 0 : pointer.time;
}

bool Xi2Input::GetTouchInputInfo(HTOUCHINPUT handle, uint32_t count, TOUCHINPUT* inputs) {
  const auto it = touches_.find(handle);
  // A handle holds one input, so only a count of exactly 1 is answered.
  if (it == touches_.end() || inputs == nullptr || count != 1) return false;
  inputs[0] = it->second;
  return true;
}

bool Xi2Input::CloseTouchInputHandle(HTOUCHINPUT handle) { return touches_.erase(handle) != 0; }

bool Xi2Input::GetPointerType(uint32_t pointer_id, uint32_t* type) {
  // Only pens that have sent an event are known pointers.
  if (pens_.count(pointer_id) == 0) return false;
  *type = PT_PEN;
  return true;
}

bool Xi2Input::GetPointerTouchInfo(uint32_t /*pointer_id*/, PointerSample* /*sample*/) {
  // Fingers come as touch inputs, never as pointers.
  return false;
}

bool Xi2Input::GetPointerPenInfo(uint32_t pointer_id, PointerSample* sample) {
  const auto it = pens_.find(pointer_id);
  if (it == pens_.end()) return false;
  *sample = it->second.sample;
  return true;
}

}  // namespace platform::x11
