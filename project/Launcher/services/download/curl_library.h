// libcurl, loaded when the launcher first transfers something rather than
// when the program starts. libcurl brings some 25 libraries of its own (TLS,
// Kerberos, LDAP, SSH, IDN, HTTP/2...) whose loading and relocation would
// otherwise come before the main window's first frame, which needs none of
// them. The launcher's code calls libcurl's functions as usual: this part of
// the program defines them, and each one loads the library on first use
// (once, from whichever thread comes first), initialises its global state
// and then forwards the call. When libcurl cannot be loaded, every call
// fails as libcurl fails for a bad handle (no handle, CURLE_FAILED_INIT,
// CURLM_BAD_HANDLE), so each transfer ends with an error instead of the
// program not starting.
#pragma once

#include <curl/curl.h>

#include <string>

class CurlLibrary {
 public:
  // The shared object opened on first use.
  static constexpr char kSoname[] = "libcurl.so.4";

  // The library, loaded and initialised on the first call.
  static const CurlLibrary& Get();
  // Whether libcurl is loaded in this process already (without loading it).
  static bool IsLoaded();

  bool loaded() const { return handle_ != nullptr; }
  // Why loading failed; empty once loaded.
  const std::string& error() const { return error_; }
  // The library's function of that name, or null.
  void* Find(const char* name) const;

  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;

 private:
  CurlLibrary();
  // Never destroyed: libcurl and its global state go with the process, after
  // every handle (the download manager's are cleaned up at exit, later than
  // a static of this part would be).
  ~CurlLibrary() = delete;

  void* handle_ = nullptr;
  std::string error_;
};
