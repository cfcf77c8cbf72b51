/*
 * A pop-up menu that MenuPicture draws into a layered, topmost tool window. Items are added with
 * AppendItem; Track then lays them out, places the window by the point and the monitor's work
 * area, shows it without activation and takes the keyboard. Mouse and key messages reach the
 * object through WindowProc and GWLP_USERDATA, and Choose hides the menu and posts WM_COMMAND with
 * the item's id to the owner given to Track. Every live menu sits in a locked, process-wide list
 * with its thread, so ShownMenus can find this thread's open menus.
 */
#include "platform/menu/popup_menu.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/message/message_api.h"
#include "platform/window/window_api.h"
#include "platform/window/window_messages.h"

namespace platform {
namespace {

constexpr char16_t kClassName[] = u"PlatformPopupMenu";

bool RegisterMenuClass(WNDPROC proc) {
  WNDCLASS existing;
  // A class already registered is reused, so all menus share one class.
  if (GetClassInfo(kClassName, &existing)) return true;
  WNDCLASS menu_class;
  menu_class.lpfnWndProc = proc;
  menu_class.lpszClassName = kClassName;
  return RegisterClass(menu_class);
}

// Every menu with the thread it lives on, for ShownMenus. Tests make menus
// on several threads, so the list itself is locked.
std::mutex g_menus_lock;
std::vector<std::pair<PopupMenu*, std::thread::id>>& LiveMenus() {
  static std::vector<std::pair<PopupMenu*, std::thread::id>> menus;
  return menus;
}

}  // namespace

PopupMenu::PopupMenu() {
  std::lock_guard<std::mutex> hold(g_menus_lock);
  LiveMenus().emplace_back(this, std::this_thread::get_id());
}

std::vector<const PopupMenu*> PopupMenu::ShownMenus() {
  // Only this thread's: another thread's menu may go away meanwhile.
  std::vector<const PopupMenu*> menus;
  {
    std::lock_guard<std::mutex> hold(g_menus_lock);
    for (const auto& [menu, thread] : LiveMenus()) {
      if (thread == std::this_thread::get_id()) menus.push_back(menu);
    }
  }
  std::vector<const PopupMenu*> shown;
  for (const PopupMenu* menu : menus) {
    // IsShown is asked only after the lock is released.
    if (menu->IsShown()) shown.push_back(menu);
  }
  return shown;
}

PopupMenu::~PopupMenu() {
  {
    std::lock_guard<std::mutex> hold(g_menus_lock);
    auto& menus = LiveMenus();
    menus.erase(std::remove_if(menus.begin(), menus.end(), [this](const auto& entry) { return entry.first == this; }),
                menus.end());
  }
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    // GWLP_USERDATA is cleared first, so messages sent while the window is destroyed go to
    // DefWindowProc, not to this object.
    SetWindowLongPtr(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

bool PopupMenu::AppendItem(uint16_t id, const std::u16string& text) {
  // An id of 0 is refused, and so is an id already present.
  if (id == 0) return false;
  if (std::any_of(items_.begin(), items_.end(), [id](const Item& item) { return item.id == id; })) return false;
  items_.push_back(Item{id, text});
  return true;
}

bool PopupMenu::EnsureWindow() {
  if (hwnd_ != nullptr && IsWindow(hwnd_)) return true;
  if (!RegisterMenuClass(&PopupMenu::WindowProc)) return false;
  // this is passed as the create parameter; WindowProc stores it at WM_NCCREATE.
  hwnd_ = CreateWindowEx(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, std::u16string(), WS_POPUP, 0, 0,
                         1, 1, nullptr, this);
  return hwnd_ != nullptr;
}

bool PopupMenu::Track(uint32_t flags, Point at, HWND owner) {
  if (items_.empty() || owner == nullptr || !EnsureWindow()) return false;
  std::vector<std::u16string> texts;
  for (const Item& item : items_) texts.push_back(item.text);
  picture_.SetItems(texts, GetDpiForSystem(), language_);
  const Size size = picture_.size();
  Rect rect{at.x, at.y, at.x + size.cx, at.y + size.cy};
  // TPM_RIGHTALIGN puts the right edge at the point, and TPM_BOTTOMALIGN puts the bottom edge
  // there.
  if (flags & TPM_RIGHTALIGN) rect = Rect{at.x - size.cx, rect.top, at.x, rect.bottom};
  if (flags & TPM_BOTTOMALIGN) rect = Rect{rect.left, at.y - size.cy, rect.right, at.y};
  if (const auto monitor = MonitorFromPoint(at)) {
    const Rect& work = monitor->work;
    // Kept inside the work area: with work 0..1920 and a 234 px menu at x 1800, left becomes 1686.
    // The max keeps the upper bound no lower than the lower one when the menu is wider than the
    // area, as std::clamp requires, and pins such a menu to the left edge.
    const int left = std::clamp(rect.left, work.left, std::max(work.left, work.right - size.cx));
    const int top = std::clamp(rect.top, work.top, std::max(work.top, work.bottom - size.cy));
    rect = Rect{left, top, left + size.cx, top + size.cy};
  }
  owner_ = owner;
  // No row is hot when the menu opens.
  hot_ = -1;
  SetWindowPos(hwnd_, nullptr, rect.left, rect.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  Present();
  // Shown without taking the focus: a focus change the owner makes meanwhile
  // (it comes to the front as the menu opens) must not close the menu. A
  // press outside still does (see "Pop-ups" in window_backend.h).
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  // Its keys (arrows, Return, Escape) reach it all the same, as a desktop's
  // menu takes the keyboard while it is open.
  TakeKeyboard(hwnd_);
  return true;
}

void PopupMenu::Close() {
  hot_ = -1;
  if (hwnd_ != nullptr && IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_HIDE);
}

bool PopupMenu::IsShown() const { return hwnd_ != nullptr && IsWindowVisible(hwnd_); }

Rect PopupMenu::ItemScreenRect(int index) const {
  if (!IsShown()) return Rect{};
  Rect row = picture_.ItemRect(index);
  Point origin{0, 0};
  if (row.IsEmpty() || !ClientToScreen(hwnd_, &origin)) return Rect{};
  return Rect{row.left + origin.x, row.top + origin.y, row.right + origin.x, row.bottom + origin.y};
}

void PopupMenu::Present() { UpdateLayeredWindow(hwnd_, picture_.Draw(hot_)); }

void PopupMenu::SetHot(int index) {
  if (index == hot_) return;
  hot_ = index;
  Present();
}

void PopupMenu::MoveHot(int step) {
  const int count = static_cast<int>(items_.size());
  if (count == 0) return;
  if (hot_ < 0) {
    // With no hot row, down starts at the first row and up at the last.
    SetHot(step > 0 ? 0 : count - 1);
  } else {
    // Wraps both ways: with 3 items, up from 0 gives (0 - 1 + 3) % 3 = 2.
    SetHot((hot_ + step + count) % count);
  }
}

void PopupMenu::Choose(int index) {
  // An index of -1, from a miss or from no hot row, is ignored.
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  const uint16_t id = items_[static_cast<size_t>(index)].id;
  const HWND owner = owner_;
  Close();
  // Posted, not sent, so the owner handles the command after the menu is hidden and this handler
  // has returned.
  PostMessage(owner, WM_COMMAND, MakeWParam(id, 0), 0);
}

LRESULT PopupMenu::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCT*>(lparam);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* menu = reinterpret_cast<PopupMenu*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Messages before WM_NCCREATE, and after the destructor clears the pointer, go to DefWindowProc,
  // as does WM_NCCREATE itself once the pointer is stored.
  if (menu == nullptr || message == WM_NCCREATE) return DefWindowProc(hwnd, message, wparam, lparam);
  return menu->HandleMessage(message, wparam, lparam);
}

LRESULT PopupMenu::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  const Point point{GetXLParam(lparam), GetYLParam(lparam)};
  switch (message) {
    case WM_MOUSEMOVE: {
      TRACKMOUSEEVENT track;
      // TME_LEAVE is requested again on every move, so WM_MOUSELEAVE arrives and clears the hot
      // row.
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = hwnd_;
      TrackMouseEvent(&track);
      SetHot(picture_.ItemAt(point));
      return 0;
    }
    case WM_MOUSELEAVE:
      SetHot(-1);
      return 0;
    case WM_LBUTTONUP:
      Choose(picture_.ItemAt(point));
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) {
        Close();
      } else if (wparam == VK_UP || wparam == VK_DOWN) {
        MoveHot(wparam == VK_UP ? -1 : 1);
      } else if (wparam == VK_RETURN) {
        Choose(hot_);
      }
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus closes the menu.
      Close();
      return 0;
    case WM_PAINT:
      if (IsWindowVisible(hwnd_)) Present();
      // Validating the area stops it from asking for WM_PAINT again.
      ValidateRect(hwnd_, nullptr);
      return 0;
    case WM_DESTROY:
      // Cleared so IsShown, Close and the destructor no longer use the destroyed handle.
      hwnd_ = nullptr;
      return 0;
    default:
      return DefWindowProc(hwnd_, message, wparam, lparam);
  }
}

}  // namespace platform
