/*
 * Defines libcurl's public functions and forwards each one to the real library, which is opened
 * with dlopen the first time any of them needs it. CurlLibrary::Get builds the single loader on
 * its first call. The constructor opens the shared object, runs the library's own
 * curl_global_init, and only then raises an atomic flag that IsLoaded reads without loading
 * anything. Each forwarder resolves its target once into a function-local static. When the library
 * or the symbol is missing, the forwarder answers with a null handle or a failure code.
 */
#include "project/Launcher/services/download/curl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>

namespace {

// This is stored with release only after global initialisation has succeeded, so a thread that
// reads true with acquire also sees the handle_ stored before it.
std::atomic<bool> g_curlLoaded{false};

// The library's own function, found once.
template <typename Function>
Function* ResolveCurlFunction(const char* name) {
  const CurlLibrary& library = CurlLibrary::Get();
  return reinterpret_cast<Function*>(library.Find(name));
}

}  // namespace

const CurlLibrary& CurlLibrary::Get() {
  // The loader is allocated on the heap and never freed, so no destructor runs at exit.
  // Function-local static initialisation runs once even under concurrent first calls; other
  // threads wait until the constructor returns.
  static const CurlLibrary* const library = new CurlLibrary;
  return *library;
}

bool CurlLibrary::IsLoaded() { return g_curlLoaded.load(std::memory_order_acquire); }

CurlLibrary::CurlLibrary() {
  handle_ = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror may give null, and the fallback text keeps error_ non-empty whenever loading fails.
    const char* reason = dlerror();
    error_ = reason != nullptr ? reason : "cannot load libcurl";
    return;
  }
  // Before any handle is made, as libcurl asks.
  using GlobalInit = CURLcode(long);
  // curl_global_init is taken through dlsym rather than called by name. Here that name is this
  // file's forwarder, which calls Get and would re-enter the static initialisation still in
  // progress.
  auto* init = reinterpret_cast<GlobalInit*>(Find("curl_global_init"));
  if (init == nullptr || init(CURL_GLOBAL_ALL) != CURLE_OK) {
    error_ = "libcurl did not initialise";
    // The library is closed and handle_ cleared, so loaded() stays false and every forwarder
    // answers as if the library were missing.
    dlclose(handle_);
    handle_ = nullptr;
    return;
  }
  g_curlLoaded.store(true, std::memory_order_release);
}

// dlsym on this handle finds libcurl's own definitions, not this file's forwarders of the same
// names.
void* CurlLibrary::Find(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

// libcurl's interface, forwarded. Each function finds its target once; the
// names are in parentheses so that libcurl's type-checking macros of the
// same names do not expand here.
#define LAUNCHER_CURL_TARGET(name) \
  static auto* const target = ResolveCurlFunction<decltype(name)>(#name)

// libcurl declares its variadic calls after an enum parameter, as C does;
// the enums' underlying type is int on every target libcurl builds for, so
// va_start after them is sound. clang warns about enum parameters all the
// same.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

// The global state is the loader's: it is set up once, on first use, and
// kept until the process ends.
CURLcode(curl_global_init)(long /*flags*/) {
  // This reports the loader's result instead of initialising and ignores the flags. The first call
  // loads the library through Get, and the real initialisation already ran in the constructor.
  return CurlLibrary::Get().loaded() ? CURLE_OK : CURLE_FAILED_INIT;
}

// This does nothing, so no caller can tear down the global state that the never-destroyed loader
// keeps for the whole process.
void(curl_global_cleanup)(void) {}

CURL*(curl_easy_init)(void) {
  // target is set once, on this function's first call. A null target stays null, so a failed load
  // is never retried.
  LAUNCHER_CURL_TARGET(curl_easy_init);
  return target != nullptr ? target() : nullptr;
}

// The value's type follows from the option's number, as libcurl reads it.
CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
  LAUNCHER_CURL_TARGET(curl_easy_setopt);
  if (target == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode result;
  // Option numbers are a type base plus an index, with bases rising through long, object pointer,
  // function pointer, off_t and blob. Each test picks the type the caller passed. For example,
  // CURLOPT_URL is 10002: at least CURLOPTTYPE_OBJECTPOINT (10000) and below
  // CURLOPTTYPE_FUNCTIONPOINT (20000), so it is read as void*.
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = target(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = target(curl, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    // A callback is read through a function-pointer type, not void*, because va_arg must name the
    // type that was passed.
    result = target(curl, option, va_arg(args, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = target(curl, option, va_arg(args, curl_off_t));
  } else {
    // Blob options pass a struct curl_blob pointer, read here as void*.
    result = target(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

// Every kind of information is answered through a pointer.
CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
  LAUNCHER_CURL_TARGET(curl_easy_getinfo);
  if (target == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  // Every CURLINFO answer is written through a pointer the caller passes, so one void* read fits
  // every kind.
  const CURLcode result = target(curl, info, va_arg(args, void*));
  va_end(args);
  return result;
}

CURLcode(curl_easy_perform)(CURL* curl) {
  LAUNCHER_CURL_TARGET(curl_easy_perform);
  return target != nullptr ? target(curl) : CURLE_FAILED_INIT;
}

void(curl_easy_cleanup)(CURL* curl) {
  LAUNCHER_CURL_TARGET(curl_easy_cleanup);
  if (target != nullptr) target(curl);
}

void(curl_easy_reset)(CURL* curl) {
  LAUNCHER_CURL_TARGET(curl_easy_reset);
  if (target != nullptr) target(curl);
}

CURLcode(curl_easy_pause)(CURL* curl, int bitmask) {
  LAUNCHER_CURL_TARGET(curl_easy_pause);
  return target != nullptr ? target(curl, bitmask) : CURLE_FAILED_INIT;
}

const char*(curl_easy_strerror)(CURLcode code) {
  LAUNCHER_CURL_TARGET(curl_easy_strerror);
  // A fixed text means callers that print the message never receive null.
  return target != nullptr ? target(code) : "libcurl is not available";
}

CURLM*(curl_multi_init)(void) {
  LAUNCHER_CURL_TARGET(curl_multi_init);
  return target != nullptr ? target() : nullptr;
}

CURLMcode(curl_multi_setopt)(CURLM* multi, CURLMoption option, ...) {
  LAUNCHER_CURL_TARGET(curl_multi_setopt);
  if (target == nullptr) return CURLM_BAD_HANDLE;
  va_list args;
  va_start(args, option);
  CURLMcode result;
  // The same type bases apply to multi options, and this chain has no blob branch, so anything at
  // or past CURLOPTTYPE_OFF_T is read as curl_off_t.
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = target(multi, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = target(multi, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    result = target(multi, option, va_arg(args, void (*)()));
  } else {
    result = target(multi, option, va_arg(args, curl_off_t));
  }
  va_end(args);
  return result;
}

CURLMcode(curl_multi_add_handle)(CURLM* multi, CURL* curl) {
  LAUNCHER_CURL_TARGET(curl_multi_add_handle);
  return target != nullptr ? target(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_remove_handle)(CURLM* multi, CURL* curl) {
  LAUNCHER_CURL_TARGET(curl_multi_remove_handle);
  return target != nullptr ? target(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_perform)(CURLM* multi, int* running) {
  LAUNCHER_CURL_TARGET(curl_multi_perform);
  return target != nullptr ? target(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_poll)(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeout_ms,
                           int* ready) {
  LAUNCHER_CURL_TARGET(curl_multi_poll);
  return target != nullptr ? target(multi, extra, count, timeout_ms, ready) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_wait)(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeout_ms,
                           int* ready) {
  LAUNCHER_CURL_TARGET(curl_multi_wait);
  return target != nullptr ? target(multi, extra, count, timeout_ms, ready) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_wakeup)(CURLM* multi) {
  LAUNCHER_CURL_TARGET(curl_multi_wakeup);
  return target != nullptr ? target(multi) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_socket_action)(CURLM* multi, curl_socket_t socket, int events, int* running) {
  LAUNCHER_CURL_TARGET(curl_multi_socket_action);
  return target != nullptr ? target(multi, socket, events, running) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_assign)(CURLM* multi, curl_socket_t socket, void* pointer) {
  LAUNCHER_CURL_TARGET(curl_multi_assign);
  return target != nullptr ? target(multi, socket, pointer) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_timeout)(CURLM* multi, long* timeout_ms) {
  LAUNCHER_CURL_TARGET(curl_multi_timeout);
  return target != nullptr ? target(multi, timeout_ms) : CURLM_BAD_HANDLE;
}

CURLMsg*(curl_multi_info_read)(CURLM* multi, int* queued) {
  LAUNCHER_CURL_TARGET(curl_multi_info_read);
  // Null is also what libcurl gives when no message is queued, so a caller's read loop simply
  // ends.
  return target != nullptr ? target(multi, queued) : nullptr;
}

CURLMcode(curl_multi_cleanup)(CURLM* multi) {
  LAUNCHER_CURL_TARGET(curl_multi_cleanup);
  return target != nullptr ? target(multi) : CURLM_BAD_HANDLE;
}

const char*(curl_multi_strerror)(CURLMcode code) {
  LAUNCHER_CURL_TARGET(curl_multi_strerror);
  return target != nullptr ? target(code) : "libcurl is not available";
}

struct curl_slist*(curl_slist_append)(struct curl_slist* list, const char* text) {
  LAUNCHER_CURL_TARGET(curl_slist_append);
  return target != nullptr ? target(list, text) : nullptr;
}

void(curl_slist_free_all)(struct curl_slist* list) {
  LAUNCHER_CURL_TARGET(curl_slist_free_all);
  if (target != nullptr) target(list);
}

char*(curl_version)(void) {
  LAUNCHER_CURL_TARGET(curl_version);
  // This is a writable static array because curl_version returns char*, which a string literal
  // cannot initialise in C++.
  static char unavailable[] = "libcurl is not available";
  return target != nullptr ? target() : unavailable;
}

}  // extern "C"

#undef LAUNCHER_CURL_TARGET
