#include "project/Launcher/windows/main_form/ui_dump.h"

#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/util/string_util.h"
#include "platform/menu/popup_menu.h"
#include "platform/window/window_api.h"
#include "ui/box.h"
#include "ui/controls/button.h"
#include "ui/controls/check_box.h"
#include "ui/controls/label.h"
#include "ui/controls/option.h"
#include "ui/controls/progress.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/slider.h"
#include "ui/layout.h"
#include "ui/registered_window_list.h"
#include "ui/render/i_render_context.h"
#include "ui/render/render_types.h"
#include "ui/scroll_bar.h"
#include "ui/scrollable_box.h"
#include "ui/tab_box.h"
#include "ui/window.h"

namespace {

// The layout tag a control was most likely made from, most derived first.
const char* TagOf(ui::Control* control) {
  if (dynamic_cast<ui::Option*>(control) || dynamic_cast<ui::OptionBox*>(control)) return "Option";
  if (dynamic_cast<ui::CheckBox*>(control) || dynamic_cast<ui::CheckBoxBox*>(control)) return "CheckBox";
  if (dynamic_cast<ui::Button*>(control) || dynamic_cast<ui::ButtonBox*>(control)) return "Button";
  if (dynamic_cast<ui::Slider*>(control)) return "Slider";
  if (dynamic_cast<ui::Progress*>(control)) return "Progress";
  if (dynamic_cast<ui::Label*>(control) || dynamic_cast<ui::LabelBox*>(control)) return "Label";
  if (dynamic_cast<ui::RichEdit*>(control)) return "RichEdit";
  if (dynamic_cast<ui::TabBox*>(control)) return "TabBox";
  if (dynamic_cast<ui::Box*>(control)) return "Box";
  return "Control";
}

bool VisibleWithAncestors(ui::Control* control) {
  for (ui::Control* c = control; c != nullptr; c = c->GetParent()) {
    if (!c->IsVisible()) return false;
  }
  return true;
}

// What the label's text needs, measured by its window's render context as
// the label draws it: one line, or lines broken at the width inside its text
// padding. With the padding beside it a test tells a text cut by its
// control (a translation longer than the room its layout gives) from one
// that fits, in the fonts the program really found.
template <typename Labelled>
void MeasureText(Labelled& label, Json::Value& line) {
  const ui::UiRect padding = label.GetTextPadding();
  Json::Value pad(Json::arrayValue);
  for (int side : {padding.left, padding.top, padding.right, padding.bottom}) pad.append(side);
  line["text_padding"] = pad;
  line["single_line"] = label.IsSingleLine();
  ui::Window* window = label.GetWindow();
  const std::u16string text = label.GetText();
  if (window == nullptr || window->GetRenderContext() == nullptr || text.empty()) return;
  const ui::UiRect pos = label.GetPos(true);
  const int room = pos.Width() - padding.left - padding.right;
  const uint32_t style = label.IsSingleLine() ? (label.GetTextStyle() | ui::DT_SINGLELINE)
                                              : (label.GetTextStyle() & ~ui::DT_SINGLELINE);
  const ui::UiRect measured =
      window->GetRenderContext()->MeasureText(text, label.GetFont(), style, label.IsSingleLine() ? -1 : std::max(room, 1));
  Json::Value size(Json::arrayValue);
  size.append(measured.Width());
  size.append(measured.Height());
  line["text_size"] = size;
}

template <typename Labelled>
bool ReadText(ui::Control* control, Json::Value& line) {
  auto* label = dynamic_cast<Labelled*>(control);
  if (label == nullptr) return false;
  line["text"] = kbase::UTF16ToUTF8(label->GetText());
  line["text_id"] = kbase::UTF16ToUTF8(label->GetTextId());
  // The colour name the text is drawn in while the label is in its normal
  // state (a warning turns a label "red").
  line["text_color"] = kbase::UTF16ToUTF8(label->GetStateTextColor(ui::kControlStateNormal));
  MeasureText(*label, line);
  return true;
}

// A rectangle of the window's client area, moved by |offset|, on the screen:
// [left, top, right, bottom].
Json::Value ScreenRect(platform::HWND hwnd, const ui::UiRect& pos, platform::Point offset) {
  platform::ClientToScreen(hwnd, &offset);
  Json::Value rect(Json::arrayValue);
  rect.append(pos.left + offset.x);
  rect.append(pos.top + offset.y);
  rect.append(pos.right + offset.x);
  rect.append(pos.bottom + offset.y);
  return rect;
}

Json::Value ControlLine(const std::string& windowClass, platform::HWND hwnd, ui::Control* control) {
  Json::Value line(Json::objectValue);
  line["window"] = windowClass;
  // The window itself is on the screen (shown, not minimised).
  line["window_shown"] = platform::IsWindowVisible(hwnd) && !platform::IsIconic(hwnd);
  // The window takes the mouse and keys (a dialog's owner does not while the
  // dialog, or a picker it opened, is up).
  line["window_enabled"] = platform::IsWindowEnabled(hwnd);
  line["name"] = kbase::UTF16ToUTF8(control->GetName());
  line["tag"] = TagOf(control);
  line["text"] = "";
  line["text_id"] = "";
  line["text_color"] = "";
  if (!ReadText<ui::Label>(control, line)) ReadText<ui::LabelBox>(control, line);
  // An edit field's text is what the user typed (or what the field made of it).
  if (auto* edit = dynamic_cast<ui::RichEdit*>(control)) line["text"] = edit->GetUTF8Text();
  line["visible"] = VisibleWithAncestors(control);
  line["enabled"] = control->IsEnabled();
  line["state"] = static_cast<int>(control->GetState());
  bool selected = false;
  if (auto* check = dynamic_cast<ui::CheckBox*>(control)) selected = check->IsSelected();
  if (auto* check = dynamic_cast<ui::CheckBoxBox*>(control)) selected = check->IsSelected();
  line["selected"] = selected;
  double value = 0;
  if (auto* progress = dynamic_cast<ui::Progress*>(control)) value = progress->GetValue();
  if (auto* tabs = dynamic_cast<ui::TabBox*>(control)) value = tabs->GetCurSel();
  line["value"] = value;
  // The image the control shows in its normal state (a pause button turns
  // into a continue button by its images alone).
  line["image"] = kbase::UTF16ToUTF8(
      control->GetStateImageMap().GetImagePath(ui::kStateImageBk, ui::kControlStateNormal));
  // The background picture set on the control itself (a carousel page's
  // poster).
  line["bkimage"] = kbase::UTF16ToUTF8(control->GetBkImage());
  // Inside a scrolled box a control keeps its unscrolled place; where it is
  // drawn, and where a click reaches it, is moved by the box's scroll offset.
  const ui::UiRect pos = control->GetPos(true);
  const ui::UiSize scrolled = control->GetAncestorScrollOffset();
  line["rect"] = ScreenRect(hwnd, pos, platform::Point{-scrolled.cx, -scrolled.cy});
  // The parent's place, where the control is drawn at all: the parent clips
  // what lies beyond it. A scrolling parent shows the rest by scrolling
  // (always up and down, sideways only when it has room to scroll there).
  if (ui::Box* parent = control->GetParent()) {
    const ui::UiSize parentScrolled = parent->GetAncestorScrollOffset();
    line["parent_rect"] =
        ScreenRect(hwnd, parent->GetPos(true), platform::Point{-parentScrolled.cx, -parentScrolled.cy});
    bool scrollsX = false, scrollsY = false;
    if (auto* scrolling = dynamic_cast<ui::ScrollableBox*>(parent)) {
      scrollsY = true;
      scrollsX = scrolling->GetScrollRange().cx > 0;
    }
    Json::Value scrolls(Json::arrayValue);
    scrolls.append(scrollsX);
    scrolls.append(scrollsY);
    line["parent_scrolls"] = scrolls;
  }
  // A box's padding: its children belong inside it (a dialog's buttons
  // inside its frame).
  if (auto* box = dynamic_cast<ui::Box*>(control); box != nullptr && box->GetLayout() != nullptr) {
    const ui::UiRect padding = box->GetLayout()->GetPadding();
    Json::Value pad(Json::arrayValue);
    for (int side : {padding.left, padding.top, padding.right, padding.bottom}) pad.append(side);
    line["padding"] = pad;
  }
  return line;
}

std::string OneLine(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

// The vertical scroll bar of a scrolling box, as a line of its own named
// "<box>:vscrollbar": it stands beside the box's content, not scrolled with it.
void DumpVerticalBar(const std::string& windowClass, platform::HWND hwnd, ui::ScrollableBox* box, std::string& out,
                     int& count) {
  ui::ScrollBar* bar = box->GetVScrollBar();
  if (bar == nullptr) return;
  Json::Value line = ControlLine(windowClass, hwnd, bar);
  line["name"] = kbase::UTF16ToUTF8(box->GetName()) + ":vscrollbar";
  line["tag"] = "ScrollBar";
  line["visible"] = VisibleWithAncestors(box) && bar->IsVisible();
  line["rect"] = ScreenRect(hwnd, bar->GetPos(true), platform::Point{0, 0});
  out += OneLine(line);
  ++count;
}

void DumpTree(const std::string& windowClass, platform::HWND hwnd, ui::Control* control, std::string& out,
              int& count) {
  if (control == nullptr) return;
  out += OneLine(ControlLine(windowClass, hwnd, control));
  ++count;
  if (auto* scrolling = dynamic_cast<ui::ScrollableBox*>(control)) DumpVerticalBar(windowClass, hwnd, scrolling, out, count);
  if (auto* box = dynamic_cast<ui::Box*>(control)) {
    for (int i = 0; i < box->GetCount(); ++i) DumpTree(windowClass, hwnd, box->GetItemAt(static_cast<size_t>(i)), out, count);
  }
}

// One line for each item of a shown pop-up menu (the tray's menu): window
// "PopupMenu", the item's command id as its name, its text, and its row on
// the screen.
void DumpMenu(const platform::PopupMenu& menu, std::string& out, int& count) {
  for (int i = 0; i < static_cast<int>(menu.item_count()); ++i) {
    Json::Value line(Json::objectValue);
    line["window"] = "PopupMenu";
    line["window_shown"] = true;
    line["window_enabled"] = true;
    line["name"] = std::to_string(menu.item_id(i));
    line["tag"] = "MenuItem";
    line["text"] = kbase::UTF16ToUTF8(menu.item_text(i));
    line["text_id"] = "";
    line["visible"] = true;
    line["enabled"] = true;
    line["state"] = 0;
    line["selected"] = menu.hot_item() == i;
    line["value"] = menu.item_id(i);
    line["image"] = "";
    line["bkimage"] = "";
    const platform::Rect row = menu.ItemScreenRect(i);
    Json::Value rect(Json::arrayValue);
    rect.append(row.left);
    rect.append(row.top);
    rect.append(row.right);
    rect.append(row.bottom);
    line["rect"] = rect;
    out += OneLine(line);
    ++count;
  }
}

}  // namespace

std::string UiDump::Lines() {
  std::string out;
  int windows = 0;
  int controls = 0;
  for (const ui::RegisteredWindowList::Entry& entry : ui::RegisteredWindowList::GetInstance().entries()) {
    if (entry.window == nullptr) continue;
    ++windows;
    // The places the next paint gives: a label whose text just changed is
    // arranged anew before it is drawn. A window not laid out yet is left
    // to its first paint, which also starts its fade-in.
    if (!entry.window->IsFirstLayoutPending() && entry.window->IsArrangeNeeded()) {
      ui::UiRect client;
      if (platform::GetClientRect(entry.hwnd, &client)) entry.window->ArrangePending(client);
    }
    DumpTree(kbase::UTF16ToUTF8(entry.window->GetWindowClassName()), entry.hwnd, entry.window->GetRoot(), out,
             controls);
  }
  for (const platform::PopupMenu* menu : platform::PopupMenu::ShownMenus()) {
    ++windows;
    DumpMenu(*menu, out, controls);
  }
  Json::Value end(Json::objectValue);
  end["end"] = true;
  end["windows"] = windows;
  end["controls"] = controls;
  out += OneLine(end);
  return out;
}

bool UiDump::WaitsForAFirstLayout() {
  for (const ui::RegisteredWindowList::Entry& entry : ui::RegisteredWindowList::GetInstance().entries()) {
    // A window nothing will paint (not shown yet) is dumped as it is.
    if (entry.window != nullptr && entry.window->IsFirstLayoutPending() &&
        platform::GetUpdateRect(entry.hwnd, nullptr, false))
      return true;
  }
  return false;
}

bool UiDump::WriteTo(const std::string& path) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const std::string lines = Lines();
  const bool written = std::fwrite(lines.data(), 1, lines.size(), file) == lines.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
