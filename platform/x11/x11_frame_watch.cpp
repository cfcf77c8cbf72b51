#include "platform/x11/x11_frame_watch.h"

#include <algorithm>

#include "platform/x11/x11_error_trap.h"

namespace platform::x11 {
namespace {

// A chain deeper than this is not a manager's frame but a loop of a broken
// server answer.
constexpr int kDeepestChain = 16;

}  // namespace

void X11FrameWatch::Follow(Window window) {
  std::vector<Window> chain;
  {
    // The frame may be destroyed between the event that sent us here and
    // the walk: the walk then stops, and the event of its end follows.
    X11ErrorTrap trap(display_);
    Window current = window;
    for (int depth = 0; depth < kDeepestChain; ++depth) {
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display_, current, &root, &parent, &children, &count)) break;
      if (children) XFree(children);
      if (parent == 0 || parent == root) break;
      chain.push_back(parent);
      current = parent;
    }
    // Structure events of each frame: its moves, new parents and end. Our
    // selection is our own: the manager's on the same window stays.
    for (Window frame : chain) {
      if (!IsFrame(frame)) XSelectInput(display_, frame, StructureNotifyMask);
    }
  }
  std::vector<Window> old = std::move(chains_[window]);
  chains_[window] = chain;
  if (chain.empty()) chains_.erase(window);
  Unwatch(old);
}

void X11FrameWatch::Forget(Window window) {
  auto it = chains_.find(window);
  if (it == chains_.end()) return;
  std::vector<Window> old = std::move(it->second);
  chains_.erase(it);
  Unwatch(old);
}

void X11FrameWatch::FrameDestroyed(Window frame) {
  for (auto& [window, chain] : chains_) std::erase(chain, frame);
  std::erase_if(chains_, [](const auto& entry) { return entry.second.empty(); });
}

bool X11FrameWatch::IsFrame(Window window) const {
  return std::any_of(chains_.begin(), chains_.end(), [window](const auto& entry) {
    return std::find(entry.second.begin(), entry.second.end(), window) != entry.second.end();
  });
}

std::vector<Window> X11FrameWatch::WindowsInside(Window frame) const {
  std::vector<Window> inside;
  for (const auto& [window, chain] : chains_) {
    if (std::find(chain.begin(), chain.end(), frame) != chain.end()) inside.push_back(window);
  }
  return inside;
}

void X11FrameWatch::Unwatch(const std::vector<Window>& frames) {
  X11ErrorTrap trap(display_);
  for (Window frame : frames) {
    if (!IsFrame(frame)) XSelectInput(display_, frame, NoEventMask);
  }
}

}  // namespace platform::x11
