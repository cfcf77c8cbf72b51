/*
 * Talks to onboard over the session bus from one worker thread. AskState, Show and Hide only queue
 * a job under lock_ and wake the worker, which runs jobs one at a time in queue order, so a state
 * answer reflects every Show or Hide queued before it. The bus connection is made on the worker on
 * first need and kept until destruction.
 */
#include "platform/keyboard/onboard_keyboard.h"

#include <gio/gio.h>

#include <cstdlib>
#include <utility>

namespace platform {

namespace {

constexpr char kService[] = "org.onboard.Onboard";
constexpr char kObject[] = "/org/onboard/Onboard/Keyboard";
constexpr char kInterface[] = "org.onboard.Onboard.Keyboard";

bool HasBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && *address != '\0';
}

}  // namespace

OnboardKeyboard::OnboardKeyboard() : has_bus_address_(HasBusAddress()) {
  // The thread starts in the body, after every member, including has_bus_address_, is set.
  thread_ = std::thread([this] { Run(); });
}

OnboardKeyboard::~OnboardKeyboard() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  // join waits for the running job, which may spend up to kCallTimeoutMs on each bus call it makes
  // (two for a state question); queued jobs are never run.
  thread_.join();
  if (bus_ != nullptr) g_object_unref(bus_);
}

void OnboardKeyboard::AskState(StateAnswer answer) {
  Queue([this, answer = std::move(answer)] {
    const OnScreenKeyboardState state = ReadState();
    if (answer) answer(state);
  });
}

void OnboardKeyboard::Show() {
  Queue([this] { Call("Show"); });
}

void OnboardKeyboard::Hide() {
  Queue([this] { Call("Hide"); });
}

void OnboardKeyboard::Queue(Job job) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void OnboardKeyboard::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
      // What was asked before the end is dropped unanswered.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The job runs outside the lock, so Show, Hide and AskState never wait for a bus call.
    job();
  }
}

bool OnboardKeyboard::Connect() {
  // A failed connection leaves bus_ null, so the next job tries again.
  if (bus_ == nullptr && has_bus_address_) bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus_ != nullptr;
}

OnScreenKeyboardState OnboardKeyboard::ReadState() {
  OnScreenKeyboardState state;
  if (!Connect()) return state;
  state.available = IsOwned();
  // Visible is asked only when the name has an owner; with no bus, both fields stay false.
  state.shown = state.available && IsVisible();
  return state;
}

bool OnboardKeyboard::IsOwned() {
  // Asks the bus daemon itself whether the service name has an owner; an error or time-out counts
  // as not owned.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
      nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

bool OnboardKeyboard::IsVisible() {
  // NO_AUTO_START keeps the bus from launching onboard to answer; any value that is not a boolean
  // reads as hidden.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, kService, kObject, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kInterface, "Visible"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kCallTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool shown = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                     g_variant_get_boolean(value);
  if (value != nullptr) g_variant_unref(value);
  g_variant_unref(reply);
  return shown;
}

void OnboardKeyboard::Call(const char* method) {
  if (!Connect()) return;
  GVariant* reply = g_dbus_connection_call_sync(bus_, kService, kObject, kInterface, method, nullptr, nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
                                                nullptr);
  // The reply is dropped, so a failure is silent; the next AskState shows the outcome.
  if (reply != nullptr) g_variant_unref(reply);
}

}  // namespace platform
