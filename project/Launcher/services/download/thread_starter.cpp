/*
 * Turns a refused thread into an error message instead of an exception.
 */
#include "project/Launcher/services/download/thread_starter.h"

#include <new>
#include <system_error>

bool ThreadStarter::Start(std::function<void()> body, std::thread* thread,
                          std::string* error) const {
  try {
    *thread = factory_ ? factory_(std::move(body)) : std::thread(std::move(body));
    return true;
  } catch (const std::system_error& e) {
    *error = e.code().message();
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  }
  return false;
}
