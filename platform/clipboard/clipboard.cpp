#include "platform/clipboard/clipboard.h"

#include <memory>

#include "platform/clipboard/memory_clipboard.h"
#include "platform/clipboard/x11_clipboard.h"

namespace platform {

namespace {

Clipboard* g_installed = nullptr;
Clipboard* g_installed_primary = nullptr;

// The X11 selection |name| when a display opens, else one held in memory.
Clipboard* MakeSelection(const char* name) {
  auto x11 = std::make_unique<X11Clipboard>(std::string(), name);
  if (x11->IsOpen()) return x11.release();
  return new MemoryClipboard();
}

// Each is made on first use and kept until the process ends: the X11 one
// serves other programs' pastes for as long as this process owns the
// selection.
Clipboard* DefaultClipboard() {
  static Clipboard* const clipboard = MakeSelection("CLIPBOARD");
  return clipboard;
}

Clipboard* DefaultPrimarySelection() {
  static Clipboard* const selection = MakeSelection("PRIMARY");
  return selection;
}

}  // namespace

Clipboard* GetClipboard() { return g_installed != nullptr ? g_installed : DefaultClipboard(); }

void InstallClipboard(Clipboard* clipboard) { g_installed = clipboard; }

Clipboard* GetPrimarySelection() {
  return g_installed_primary != nullptr ? g_installed_primary : DefaultPrimarySelection();
}

void InstallPrimarySelection(Clipboard* selection) { g_installed_primary = selection; }

}  // namespace platform
