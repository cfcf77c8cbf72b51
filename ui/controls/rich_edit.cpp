/*
 * Wraps a text-services engine, reached through a CTxtWinHost, as a scrollable box control.
 * Attributes record style bits, colours and text until DoInit creates the host; after that,
 * changes are also passed to the engine. Focus, key, character and mouse events become window
 * messages sent through TxSendMessage, with mouse points moved by the scroll offset of the nearest
 * scrolling ancestor. The engine calls back to set scroll ranges and positions, the caret and
 * timers; these drive the ScrollBars and TimerManager callbacks guarded by weak flags. A paint
 * draws the background, the engine's text, the prompt while the text is empty, the caret, the
 * children and the bars, in that order.
 */
#include "ui/controls/rich_edit.h"

#include <algorithm>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/window/window_api.h"
#include "ui/controls/on_screen_keyboard_manager.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/language_table.h"
#include "ui/render/i_render_context.h"
#include "ui/scroll_bar.h"
#include "ui/timer_manager.h"
#include "ui/wide_text.h"
#include "ui/widget_factory.h"
#include "ui/window.h"

namespace ui {

namespace {

constexpr ARGB kOpaqueBlack = 0xFF000000;

// A bar with zero range counts as absent, both for layout and for painting room.
bool HasRange(const ScrollBar* bar) { return bar != nullptr && bar->GetScrollRange() != 0; }

// A negative key state means the key is held down.
bool KeyDown(uint32_t key) { return platform::GetKeyState(key) < 0; }

// Leading characters up to and including blanks (codes up to 32) go.
std::u16string SkipLeadingBlanks(const std::u16string& value) {
  size_t i = 0;
  while (i < value.size() && value[i] <= 32) ++i;
  return value.substr(i);
}

// Four decimal integers, each followed by one separator character.
UiRect ParseRect(const std::u16string& value) {
  // Example: "1, 2,3,4" parses as {1, 0, 2, 3}. The single separator after 1 is the comma, so the
  // space is read as an empty second number. Missing numbers stay 0, and digits stop being read
  // once a number reaches 100000000.
  int numbers[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (int& number : numbers) {
    bool negative = false;
    if (i < value.size() && value[i] == u'-') {
      negative = true;
      ++i;
    }
    int parsed = 0;
    while (i < value.size() && value[i] >= u'0' && value[i] <= u'9' && parsed < 100000000) {
      parsed = parsed * 10 + (value[i] - u'0');
      ++i;
    }
    number = negative ? -parsed : parsed;
    if (i < value.size()) ++i;
  }
  return UiRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Reads an optional '-' and then leading digits, stopping at the first non-digit: "12px" gives 12
// and "" gives 0. Digits past 100000000 are read but ignored.
int ParseInt(const std::u16string& value) {
  int parsed = 0;
  bool negative = !value.empty() && value[0] == u'-';
  for (size_t i = negative ? 1 : 0; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    if (parsed < 100000000) parsed = parsed * 10 + (value[i] - u'0');
  }
  return negative ? -parsed : parsed;
}

}  // namespace

RichEdit::RichEdit()
    : text_color_(GlobalManager::GetDefaultTextColor()),
      normal_text_color_(GlobalManager::GetDefaultTextColor()),
      disabled_text_color_(GlobalManager::GetDefaultTextColor()) {}

// The caret and services timers are cancelled before the host goes, so no queued callback sends a
// message to a destroyed engine.
RichEdit::~RichEdit() {
  caret_flag_.Cancel();
  services_timers_.clear();
  host_.reset();
}

void RichEdit::DoInit() {
  // Runs once; later calls return at once.
  if (initialised_) return;
  host_ = std::make_unique<CTxtWinHost>();
  const TextHostCreation creation{style_, text_};
  // A failed Init leaves host_ null. Every method then checks host_, and TxSendMessage returns
  // S_FALSE.
  if (!host_->Init(this, &creation)) host_.reset();
  if (host_) {
    ITextServices* services = host_->GetTextServices();
    host_->SetHostBit(CTxtWinHost::kTransparent, true);
    services->OnTxPropertyBitsChange(TXTBIT_BACKSTYLECHANGE, 0);
    TxSendMessage(EM_SETLANGOPTIONS, 0, 0, nullptr);
    // Only ENM_CHANGE is asked for, which OnTxNotify relies on.
    TxSendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE, nullptr);
    host_->SetHostBit(CTxtWinHost::kInPlaceActive, true);
    // The in-place bit is set first and cleared again if activation does not return S_OK.
    if (services->OnTxInPlaceActivate(nullptr) != S_OK) host_->SetHostBit(CTxtWinHost::kInPlaceActive, false);
    ResetScrollBar(SB_VERT);
    ResetScrollBar(SB_HORZ);
    // The "linespace" attribute is only read here, so it must be set before DoInit to take effect.
    // Negative values are not applied.
    if (line_spacing_ >= 0) {
      PARAFORMAT format = host_->GetParaFormat();
      format.dwMask |= PFM_LINESPACING;
      format.dyLineSpacing = line_spacing_;
      platform::LRESULT result = 0;
      // The alignment stays: only the spacing is new.
      host_->SetParaFormat(format);
      TxSendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<platform::LPARAM>(&format), &result);
    }
  }
  // Set even when the host failed, so DoInit is never retried.
  initialised_ = true;
}

UiRect RichEdit::InnerRect() const {
  UiRect inner = rect_;
  const UiRect padding = GetLayout()->GetPadding();
  inner.left += padding.left;
  inner.top += padding.top;
  inner.right -= padding.right;
  inner.bottom -= padding.bottom;
  return inner;
}

UiSize RichEdit::EstimateSize(UiSize /*available*/) {
  UiSize fixed{fixed_width_, fixed_height_};
  // When both sizes are fixed, or there is no host, the fixed values come back unchanged.
  // Otherwise the auto side is measured by the engine against the other side, and the padding is
  // added.
  if ((fixed.cx != kSizeAuto && fixed.cy != kSizeAuto) || !host_) return fixed;
  UiSize natural;
  const UiRect padding = GetLayout()->GetPadding();
  if (fixed.cx == kSizeAuto) {
    host_->GetTextServices()->TxGetNaturalSize(0, fixed.cy, &natural);
    fixed.cx = padding.left + natural.cx + padding.right;
  } else {
    host_->GetTextServices()->TxGetNaturalSize(fixed.cx, 0, &natural);
    fixed.cy = padding.top + natural.cy + padding.bottom;
  }
  return fixed;
}

UiRect RichEdit::InnerRectWithoutBars() const {
  UiRect inner = InnerRect();
  if (HasRange(GetVScrollBar())) inner.right -= GetVScrollBar()->GetFixedWidth();
  if (HasRange(GetHScrollBar())) inner.bottom -= GetHScrollBar()->GetFixedHeight();
  return inner;
}

void RichEdit::SetPos(UiRect rect) {
  Control::SetPos(rect);
  if (host_) {
    // The engine sets the bars' ranges for the area it gets; a bar that
    // comes or goes changes the area once more. Two rounds settle it: a
    // text that overflows the narrower area keeps its bar there.
    const bool nested = laying_out_;
    // laying_out_ stops SetServicesScrollRange from calling SetPos again while SetClientRect runs.
    // The outer value is saved so nested calls restore it.
    laying_out_ = true;
    for (int round = 0; round < 2; ++round) {
      const bool vertical = HasRange(GetVScrollBar());
      const bool horizontal = HasRange(GetHScrollBar());
      UiRect text = InnerRectWithoutBars();
      text.left += text_padding_.left;
      text.top += text_padding_.top;
      text.right -= text_padding_.right;
      text.bottom -= text_padding_.bottom;
      text_rect_ = text;
      host_->SetClientRect(text);
      // The loop stops as soon as the client rect no longer changes which bars have a range.
      if (vertical == HasRange(GetVScrollBar()) && horizontal == HasRange(GetHScrollBar())) break;
    }
    laying_out_ = nested;
  }
  // Bars are placed only after the text area has settled.
  PlaceBars();
  const UiRect inner = InnerRectWithoutBars();
  // Children that are not floating get the inner area minus the bars; floating children are placed
  // by Layout against the whole control.
  for (Control* child : items_) {
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      Layout::SetFloatPos(child, rect_);
    } else {
      child->SetPos(inner);
    }
  }
}

void RichEdit::PlaceBars() {
  const UiRect inner = InnerRectWithoutBars();
  if (ScrollBar* bar = GetVScrollBar(); HasRange(bar)) {
    // The vertical bar sits just right of the text area, as tall as it; the horizontal bar sits
    // just below it.
    bar->SetPos(UiRect{inner.right, inner.top, inner.right + bar->GetFixedWidth(), inner.bottom});
  }
  if (ScrollBar* bar = GetHScrollBar(); HasRange(bar)) {
    bar->SetPos(UiRect{inner.left, inner.bottom, inner.right, inner.bottom + bar->GetFixedHeight()});
  }
}

void RichEdit::SetEnabled(bool enabled) {
  // Nothing happens when the state is unchanged, so the text colour is not reset needlessly.
  if (enabled == IsEnabled()) return;
  ScrollableBox::SetEnabled(enabled);
  if (enabled) {
    state_ = kControlStateNormal;
    SetTextColor(normal_text_color_);
  } else {
    state_ = kControlStateDisabled;
    SetTextColor(disabled_text_color_);
  }
}

bool RichEdit::CanTabFocus() const { return IsEnabled(); }

void RichEdit::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (!Attributes().Apply(*this, name, value)) Box::SetAttribute(name, value);
}

// ES_DISABLENOSCROLL stays while either bar is on. Turning "vscrollbar" off while "hscrollbar" is
// on keeps it.
void RichEdit::SetScrollBarAttribute(const std::u16string& name, bool on) {
  const bool vertical = name == u"vscrollbar";
  const uint32_t bar = vertical ? WS_VSCROLL : WS_HSCROLL;
  const uint32_t other = vertical ? WS_HSCROLL : WS_VSCROLL;
  if (on) {
    style_ |= bar | ES_DISABLENOSCROLL;
  } else {
    style_ &= ~bar;
    if (!(style_ & other)) style_ &= ~ES_DISABLENOSCROLL;
  }
  if (vertical) {
    // EnableScrollBar takes (vertical, horizontal); the other bar keeps whether it currently
    // exists.
    EnableScrollBar(on, GetHScrollBar() != nullptr);
  } else {
    EnableScrollBar(GetVScrollBar() != nullptr, on);
  }
}

// Each word is checked in turn and later matches win: "left right" gives right-aligned text, and
// "vcenter bottom" gives vertical alignment 2.
void RichEdit::SetAlignAttribute(const std::u16string& value) {
  if (value.find(u"left") != std::u16string::npos) style_ &= ~(ES_CENTER | ES_RIGHT);
  if (value.find(u"hcenter") != std::u16string::npos) style_ = (style_ | ES_CENTER) & ~ES_RIGHT;
  if (value.find(u"right") != std::u16string::npos) style_ = (style_ | ES_RIGHT) & ~ES_CENTER;
  if (value.find(u"top") != std::u16string::npos) vertical_alignment_ = 0;
  if (value.find(u"vcenter") != std::u16string::npos) vertical_alignment_ = 1;
  if (value.find(u"bottom") != std::u16string::npos) vertical_alignment_ = 2;
}

void RichEdit::SetTextPaddingAttribute(const std::u16string& value) {
  // The padding is DPI-scaled after parsing. A control with an auto size is laid out again from
  // its ancestor, because the padding changes its natural size; a control with fixed sizes only
  // repaints. text_rect_ picks the padding up at the next SetPos.
  UiRect padding = ParseRect(value);
  DpiManager::GetInstance()->ScaleRect(&padding);
  text_padding_ = padding;
  if (fixed_width_ == kSizeAuto || fixed_height_ == kSizeAuto) {
    ArrangeFromAncestor();
  } else {
    Invalidate();
  }
}

namespace {

// The style switches take "true" or "false" only; any other value leaves
// the style as it is.
bool IsSwitchValue(const std::u16string& value) { return value == u"true" || value == u"false"; }

}  // namespace

const AttributeTable<RichEdit>& RichEdit::Attributes() {
  using S = const std::u16string&;
  // The two bar attributes treat any value other than "true" as off, while the style switches
  // below ignore values other than "true" and "false".
  static const AttributeTable<RichEdit> kTable{
      {u"vscrollbar", [](RichEdit& c, S n, S v) { c.SetScrollBarAttribute(n, v == u"true"); }},
      {u"hscrollbar", [](RichEdit& c, S n, S v) { c.SetScrollBarAttribute(n, v == u"true"); }},
      {u"autovscroll",
       [](RichEdit& c, S, S v) {
         if (IsSwitchValue(v)) c.SetStyleBit(ES_AUTOVSCROLL, v == u"true");
       }},
      {u"autohscroll",
       [](RichEdit& c, S, S v) {
         if (IsSwitchValue(v)) c.SetStyleBit(ES_AUTOHSCROLL, v == u"true");
       }},
      {u"multiline",
       [](RichEdit& c, S, S v) {
         if (IsSwitchValue(v)) c.SetStyleBit(ES_MULTILINE, v == u"true");
       }},
      {u"readonly",
       [](RichEdit& c, S, S v) {
         if (!IsSwitchValue(v)) return;
         c.read_only_ = v == u"true";
         c.SetStyleBit(ES_READONLY, c.read_only_);
       }},
      {u"password",
       [](RichEdit& c, S, S v) {
         if (!IsSwitchValue(v)) return;
         c.password_ = v == u"true";
         c.SetStyleBit(ES_PASSWORD, c.password_);
       }},
      {u"number",
       [](RichEdit& c, S, S v) {
         if (!IsSwitchValue(v)) return;
         c.number_only_ = v == u"true";
         c.SetStyleBit(ES_NUMBER, c.number_only_);
         if (c.host_) c.host_->GetTextServices()->OnTxPropertyBitsChange(0, 0);
       }},
      {u"linespace", [](RichEdit& c, S, S v) { c.line_spacing_ = ParseInt(v); }},
      {u"textpadding", [](RichEdit& c, S, S v) { c.SetTextPaddingAttribute(v); }},
      {u"align", [](RichEdit& c, S, S v) { c.SetAlignAttribute(v); }},
      {u"normaltextcolor",
       [](RichEdit& c, S, S v) {
         // Colours are stored with leading blanks removed. Each colour is applied only if it
         // matches the current enabled state; otherwise SetEnabled applies it later.
         c.normal_text_color_ = SkipLeadingBlanks(v);
         if (c.IsEnabled()) c.SetTextColor(c.normal_text_color_);
       }},
      {u"disabledtextcolor",
       [](RichEdit& c, S, S v) {
         c.disabled_text_color_ = SkipLeadingBlanks(v);
         if (!c.IsEnabled()) c.SetTextColor(c.disabled_text_color_);
       }},
      {u"caretcolor", [](RichEdit& c, S, S v) { c.caret_color_ = SkipLeadingBlanks(v); }},
      {u"promptcolor", [](RichEdit& c, S, S v) { c.prompt_color_ = SkipLeadingBlanks(v); }},
      // Accepted for the skins; it changes nothing.
      {u"promptmode", [](RichEdit&, S, S) {}},
      {u"prompttext", [](RichEdit& c, S, S v) { c.SetPromptText(v); }},
      {u"prompttextid", [](RichEdit& c, S, S v) { c.SetPromptTextId(v); }},
      {u"focusedimage",
       [](RichEdit& c, S, S v) {
         c.focused_image_.ClearCache();
         c.focused_image_.SetImageString(v);
         c.Invalidate();
       }},
      {u"font",
       [](RichEdit& c, S, S v) {
         // The font id is also used to draw the prompt.
         c.font_id_ = v;
         if (c.host_) c.host_->SetFont(v);
       }},
      {u"text", [](RichEdit& c, S, S v) { c.SetText(v); }},
      {u"textid",
       [](RichEdit& c, S, S v) { c.SetText(LanguageTable::GetInstance().GetText(v)); }},
      {u"wanttab", [](RichEdit& c, S, S v) { c.want_tab_ = v == u"true"; }},
      {u"wantreturnmsg", [](RichEdit& c, S, S v) { c.want_return_msg_ = v == u"true"; }},
      {u"returnmsgwantctrl", [](RichEdit& c, S, S v) { c.return_msg_want_ctrl_ = v == u"true"; }},
      {u"rich",
       [](RichEdit& c, S, S v) {
         c.rich_ = v == u"true";
         // rich_ is stored even without a host, but only an existing host is told about it.
         if (!c.host_) return;
         c.host_->SetHostBit(CTxtWinHost::kRich, c.rich_);
         c.host_->GetTextServices()->OnTxPropertyBitsChange(TXTBIT_RICHTEXT,
                                                            c.rich_ ? TXTBIT_RICHTEXT : 0);
       }},
  };
  return kTable;
}

void RichEdit::SetText(const std::u16string& text) {
  // Before DoInit, the text is only stored, and DoInit passes it to the host. After DoInit, it
  // replaces everything: {0, -1} selects all text and the selection is then replaced. Typing does
  // not update text_, so GetText asks the engine instead.
  text_ = text;
  if (!initialised_ || !host_) return;
  CHARRANGE all{0, -1};
  TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<platform::LPARAM>(&all), nullptr);
  TxSendMessage(EM_REPLACESEL, 0, reinterpret_cast<platform::LPARAM>(text.c_str()), nullptr);
}

std::u16string RichEdit::GetText() {
  // Without a host this is empty, even if text_ was set.
  if (!host_) return std::u16string();
  std::u16string text;
  host_->GetTextServices()->TxGetText(&text);
  return text;
}

std::u16string RichEdit::GetSelText() {
  if (!host_) return std::u16string();
  CHARRANGE range;
  TxSendMessage(EM_EXGETSEL, 0, reinterpret_cast<platform::LPARAM>(&range), nullptr);
  // The selection's length plus one unit for the zero terminator. Example: selection 3..7 gives 5
  // units; an inverted range gives 1.
  std::vector<char16_t> buffer(static_cast<size_t>(std::max(0, range.cpMax - range.cpMin)) + 1, 0);
  TxSendMessage(EM_GETSELTEXT, 0, reinterpret_cast<platform::LPARAM>(buffer.data()), nullptr);
  return std::u16string(buffer.data());
}

std::string RichEdit::GetUTF8Text() {
  if (!host_) return std::string();
  GETTEXTLENGTHEX length_request;
  platform::LRESULT length = 0;
  // The length is in UTF-16 units, and cb is in bytes including the terminator. Example: length 10
  // gives a buffer of 11 units and cb = 22.
  TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<platform::WPARAM>(&length_request), 0, &length);
  std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, 0);
  GETTEXTEX text_request;
  text_request.cb = static_cast<uint32_t>(length * 2 + 2);
  TxSendMessage(EM_GETTEXTEX, reinterpret_cast<platform::WPARAM>(&text_request),
                reinterpret_cast<platform::LPARAM>(buffer.data()), nullptr);
  return Utf16ToUtf8(std::u16string(buffer.data()));
}

void RichEdit::SetUTF8Text(const std::string& text) { SetText(Utf8ToUtf16(text)); }

HRESULT RichEdit::TxSendMessage(platform::UINT message, platform::WPARAM wparam, platform::LPARAM lparam,
                                platform::LRESULT* result) {
  if (!host_) return S_FALSE;
  return host_->GetTextServices()->TxSendMessage(message, wparam, lparam, result);
}

void RichEdit::OnTxNotify(uint32_t code, void* /*data*/) {
  // Only the change notification is asked for (the event mask holds
  // ENM_CHANGE alone), so nothing else is passed on.
  if (code == EN_CHANGE) OnTextChange();
}

bool RichEdit::OnTextChange() {
  // The change event fires only while the control belongs to a window.
  if (window_ != nullptr) FireEvent(kEventTextChange);
  return true;
}

void RichEdit::SetTextColor(const std::u16string& color) {
  // Colours are compared by name, not by resolved ARGB.
  if (color == text_color_) return;
  text_color_ = color;
  if (host_) host_->SetColor(GlobalManager::GetTextColor(color));
}

void RichEdit::SetPromptText(const std::u16string& text) {
  if (text == prompt_text_) return;
  prompt_text_ = text;
  Invalidate();
}

void RichEdit::SetPromptTextId(const std::u16string& id) {
  if (id == prompt_text_id_) return;
  prompt_text_id_ = id;
  Invalidate();
}

std::u16string RichEdit::GetPromptText() const {
  // An explicit prompt text wins over its id. The id is looked up at each call, so a changed
  // language table is followed.
  if (prompt_text_.empty() && !prompt_text_id_.empty()) {
    return LanguageTable::GetInstance().GetText(prompt_text_id_);
  }
  return prompt_text_;
}

void RichEdit::SetServicesTimer(unsigned id, unsigned interval_ms) {
  // operator[] creates an empty slot for a new id. Reusing an id cancels its old flag, so the new
  // timer replaces the old one rather than adding to it. Each tick forwards WM_TIMER with the id
  // to the engine.
  auto& flag = services_timers_[id];
  if (flag) {
    flag->Cancel();
  } else {
    flag = std::make_unique<kbase::WeakCallbackFlag>();
  }
  TimerManager::GetInstance()->AddTimer(
      flag->GetWeakFlag(), [this, id] { TxSendMessage(platform::WM_TIMER, id, 0, nullptr); }, interval_ms, -1);
}

void RichEdit::KillServicesTimer(unsigned id) {
  const auto it = services_timers_.find(id);
  if (it == services_timers_.end()) return;
  // The flag is cancelled before it is erased, so queued ticks for this id do not run.
  it->second->Cancel();
  services_timers_.erase(it);
}

void RichEdit::SetCaretBlink(bool on) {
  // Any earlier blink timer is cancelled, so only one runs. Turning blinking on shows the caret at
  // once.
  caret_flag_.Cancel();
  caret_shown_ = on;
  if (on) {
    TimerManager::GetInstance()->AddTimer(caret_flag_.GetWeakFlag(), [this] { ToggleCaret(); }, kCaretBlinkMs,
                                          -1);
  }
  Invalidate();
}

void RichEdit::ToggleCaret() {
  caret_shown_ = !caret_shown_;
  Invalidate();
}

// Stored only; PaintCaret and UpdateImeSpot read these values.
void RichEdit::SetCaretSize(int width, int height) {
  caret_width_ = width;
  caret_height_ = height;
}

void RichEdit::SetCaretPos(int x, int y) {
  caret_x_ = x;
  caret_y_ = y;
  UpdateImeSpot();
}

// The spot is the caret's foot (where the input method's line of text sits),
// moved by the scroll offset of the nearest scrolling ancestor as the caret
// is drawn, and kept inside the window.
void RichEdit::UpdateImeSpot() {
  // Example: caret at (10, 20) with height 16 and ancestor offset (0, 30) gives the spot (10, 6);
  // both coordinates are kept at 1 or more.
  if (!focused_ || window_ == nullptr || window_->GetHWND() == nullptr) return;
  const UiSize offset = GetAncestorScrollOffset();
  const platform::Point spot{std::max(1, caret_x_ - offset.cx), std::max(1, caret_y_ + caret_height_ - offset.cy)};
  platform::SetImeSpot(window_->GetHWND(), spot);
}

RichEdit::ScrollState RichEdit::GetScrollState(int bar) const {
  const ScrollBar* shown = Bar(bar);
  // Without the bar, a default-constructed state is returned.
  if (shown == nullptr) return ScrollState{};
  return ScrollState{static_cast<int>(shown->GetScrollRange()), static_cast<int>(shown->GetScrollPos())};
}

void RichEdit::NotifyScroll(int bar) {
  if (scroll_callback_) scroll_callback_(bar, GetScrollState(bar));
}

void RichEdit::SetServicesScrollRange(int bar, int range) {
  ScrollBar* shown = Bar(bar);
  if (shown == nullptr) return;
  // A range of 1 or more is applied, and an unchanged range returns before any notification. A
  // smaller range resets the bar only if it had a range. laying_out_ keeps these calls from
  // re-entering SetPos while SetPos is running.
  if (range >= 1) {
    const bool had_range = HasRange(shown);
    if (shown->GetScrollRange() == range) return;
    shown->SetScrollRange(range);
    NotifyScroll(bar);
    // The text area makes room for a bar that appears.
    if (!had_range && !laying_out_) SetPos(rect_);
  } else if (HasRange(shown)) {
    ResetScrollBar(bar);
    // And takes the room back when it goes.
    if (!laying_out_) SetPos(rect_);
  }
}

void RichEdit::SetServicesScrollPos(int bar, int pos) {
  ScrollBar* shown = Bar(bar);
  if (shown == nullptr || shown->GetScrollPos() == pos) return;
  // The engine moved the view itself (keys, the caret): a wheel's scroll
  // still under way would take it back.
  GetScrollAnimation().Stop();
  // The bar may not take the value as given, so the position is compared after setting it. A
  // position that does not change sends no notification and triggers no repaint.
  const int64_t old = shown->GetScrollPos();
  shown->SetScrollPos(pos);
  if (shown->GetScrollPos() == old) return;
  NotifyScroll(bar);
  Invalidate();
}

void RichEdit::ResetScrollBar(int bar) {
  ScrollBar* shown = Bar(bar);
  if (shown == nullptr) return;
  shown->SetScrollRange(0);
  shown->SetScrollPos(0);
  // A reset bar is also hidden.
  shown->SetVisible(false);
  NotifyScroll(bar);
}

void RichEdit::SetScrollPos(UiSize pos) {
  // A position beyond the range ends a scroll under way there.
  const UiSize range = GetScrollRange();
  // Only the vertical position is checked against the range here.
  if (pos.cy < 0 || pos.cy > range.cy) GetScrollAnimation().Stop();
  const auto move = [](ScrollBar* bar, int value) {
    if (!HasRange(bar)) return 0;
    const int64_t old = bar->GetScrollPos();
    bar->SetScrollPos(value);
    return static_cast<int>(bar->GetScrollPos() - old);
  };
  const int dy = move(GetVScrollBar(), pos.cy);
  const int dx = move(GetHScrollBar(), pos.cx);
  if (dy != 0) {
    const int requested = static_cast<int>(GetVScrollBar()->GetScrollPos());
    // The thumb position goes in the high 16 bits of wparam, and the code in the low bits.
    // Example: position 300 gives SB_THUMBPOSITION | (300 << 16). Positions above 65535 lose their
    // upper bits.
    TxSendMessage(WM_VSCROLL, SB_THUMBPOSITION | (static_cast<platform::WPARAM>(requested & 0xFFFF) << 16), 0,
                  nullptr);
    NotifyScroll(SB_VERT);
  }
  if (dx != 0) {
    const int requested = static_cast<int>(GetHScrollBar()->GetScrollPos());
    TxSendMessage(WM_HSCROLL, SB_THUMBPOSITION | (static_cast<platform::WPARAM>(requested & 0xFFFF) << 16), 0,
                  nullptr);
    NotifyScroll(SB_HORZ);
  }
  if (dx != 0 || dy != 0) Invalidate();
}

void RichEdit::PageUp() { TxSendMessage(WM_VSCROLL, SB_PAGEUP, 0, nullptr); }
void RichEdit::PageDown() { TxSendMessage(WM_VSCROLL, SB_PAGEDOWN, 0, nullptr); }
void RichEdit::HomeUp() { TxSendMessage(WM_VSCROLL, SB_TOP, 0, nullptr); }
void RichEdit::PageLeft() { TxSendMessage(WM_HSCROLL, SB_PAGELEFT, 0, nullptr); }
void RichEdit::PageRight() { TxSendMessage(WM_HSCROLL, SB_PAGERIGHT, 0, nullptr); }
void RichEdit::HomeLeft() { TxSendMessage(WM_HSCROLL, SB_LEFT, 0, nullptr); }
void RichEdit::EndRight() { TxSendMessage(WM_HSCROLL, SB_RIGHT, 0, nullptr); }

void RichEdit::SendMouse(platform::UINT message, const EventArgs& event) {
  const UiSize offset = GetAncestorScrollOffset();
  // Mouse points become engine coordinates by adding the ancestor's scroll offset.
  const int x = platform::GetXLParam(event.lParam) + offset.cx;
  const int y = platform::GetYLParam(event.lParam) + offset.cy;
  TxSendMessage(message, event.wParam, platform::MakeLParam(x, y), nullptr);
}

bool RichEdit::OnKeyDown(EventArgs& event) {
  // chKey wins when set; otherwise wParam holds the key.
  const uint32_t key = event.chKey != 0 ? event.chKey : static_cast<uint32_t>(event.wParam);
  // Return is taken from the engine only without Shift, only when wanted, and only when Ctrl
  // matches the setting. With return_msg_want_ctrl_ true, Ctrl+Return fires kEventReturn and a
  // plain Return reaches the engine.
  if (key == platform::VK_RETURN && !KeyDown(platform::VK_SHIFT) && want_return_msg_ &&
      KeyDown(platform::VK_CONTROL) == return_msg_want_ctrl_) {
    if (window_ != nullptr) FireEvent(kEventReturn);
    // The character the key also types is not the text's either.
    swallow_return_char_ = true;
    return true;
  }
  if (number_only_ && key == 'V' && KeyDown(platform::VK_CONTROL)) {
    // The engine pastes only the digits; the clipboard keeps what it holds.
    // Text without any digit pastes nothing, not even over a selection.
    const std::optional<std::string> text = platform::GetClipboard()->GetText();
    // With no clipboard text at all, the key goes to the engine as usual.
    if (text && std::none_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return true;
    }
  }
  TxSendMessage(platform::WM_KEYDOWN, key, event.lParam, nullptr);
  return true;
}

void RichEdit::OnChar(EventArgs& event) {
  const char16_t c = event.chKey != 0 ? event.chKey : static_cast<char16_t>(event.wParam);
  // The flag is cleared by whatever character comes next, so it only eats the character that
  // immediately follows.
  if (swallow_return_char_ && (c == u'\r' || c == u'\n')) {
    swallow_return_char_ = false;
    return;
  }
  swallow_return_char_ = false;
  // Without want_tab_, Tab fires kEventTab instead of being inserted.
  if (c == u'\t' && !want_tab_) {
    if (window_ != nullptr) FireEvent(kEventTab);
    return;
  }
  // In number mode, every character outside '0'..'9' is dropped here.
  if (number_only_ && (c < u'0' || c > u'9')) return;
  TxSendMessage(platform::WM_CHAR, c, event.lParam, nullptr);
}

void RichEdit::HandleEvent(EventArgs& event) {
  // A disabled control passes every event to its parent, or to Control when it has none.
  if (!IsEnabled()) {
    if (parent_ != nullptr) {
      parent_->DispatchEvent(event);
    } else {
      Control::HandleEvent(event);
    }
    return;
  }
  switch (event.Type) {
    case kEventInternalSetFocus:
      if (host_) {
        host_->SetHostBit(CTxtWinHost::kInPlaceActive, host_->GetTextServices()->OnTxInPlaceActivate(nullptr) == S_OK);
        TxSendMessage(platform::WM_SETFOCUS, 0, 0, nullptr);
        SetCaretBlink(true);
      }
      // focused_ is set before UpdateImeSpot, which does nothing while it is false.
      focused_ = true;
      UpdateImeSpot();
      Invalidate();
      return;
    case kEventInternalKillFocus:
      if (host_) {
        host_->SetHostBit(CTxtWinHost::kInPlaceActive, host_->GetTextServices()->OnTxInPlaceActivate(nullptr) == S_OK);
        TxSendMessage(platform::WM_KILLFOCUS, 0, 0, nullptr);
        caret_shown_ = false;
        caret_flag_.Cancel();
        Invalidate();
      }
      focused_ = false;
      // {-1, 0} clears the selection of a read-only edit when it loses focus.
      if (read_only_ && IsEnabled()) {
        CHARRANGE none{-1, 0};
        TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<platform::LPARAM>(&none), nullptr);
      }
      Invalidate();
      OnScreenKeyboardManager::GetInstance()->ShowOSK(false);
      return;
    case kEventKeyDown:
      OnKeyDown(event);
      return;
    case kEventChar:
      OnChar(event);
      return;
    case kEventMouseMove:
      SendMouse(platform::WM_MOUSEMOVE, event);
      return;
    case kEventTouchDown:
      // A finger comes as a touch (the window registers for touch), not
      // as a pointer: it asks for the keyboard too, and may still drag.
      OnScreenKeyboardManager::GetInstance()->ShowOSK(true);
      ScrollableBox::HandleEvent(event);
      return;
    case kEventPointDown:
      OnScreenKeyboardManager::GetInstance()->ShowOSK(true);
      SendMouse(platform::WM_LBUTTONDOWN, event);
      return;
    case kEventMouseButtonDown:
      SendMouse(platform::WM_LBUTTONDOWN, event);
      return;
    case kEventMouseButtonUp:
    case kEventPointUp:
      SendMouse(platform::WM_LBUTTONUP, event);
      return;
    case kEventMouseRButtonDown:
      SendMouse(platform::WM_RBUTTONDOWN, event);
      return;
    case kEventMouseRButtonUp:
      SendMouse(platform::WM_RBUTTONUP, event);
      return;
    case kEventInternalDoubleClick:
      // In read-only mode, a double-click selects all of the text instead of reaching the engine.
      if (read_only_) {
        CHARRANGE all{0, -1};
        TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<platform::LPARAM>(&all), nullptr);
      } else {
        SendMouse(platform::WM_LBUTTONDBLCLK, event);
      }
      return;
    case kEventMouseScrollWheel:
      // The box scrolls the bars, which hand the position to the engine.
      if (KeyDown(platform::VK_CONTROL)) return;
      ScrollableBox::HandleEvent(event);
      return;
    case kEventSetCursor: {
      const UiSize offset = GetAncestorScrollOffset();
      const UiPoint point{event.ptMouse.x + offset.cx, event.ptMouse.y + offset.cy};
      // Inside the engine's rect, the engine chooses the cursor; outside it, an I-beam is shown.
      if (host_ && host_->GetControlRect().Contains(point)) {
        host_->GetTextServices()->OnTxSetCursor(point);
      } else {
        platform::SetCursor(platform::CursorKind::kIBeam);
      }
      return;
    }
    case kEventImeStartComposition:
      // Nothing on X11 raises this: committed input arrives as characters,
      // and the spot follows the caret all along.
      UpdateImeSpot();
      composing_ = true;
      return;
    case kEventImeEndComposition:
      composing_ = false;
      return;
    default:
      ScrollableBox::HandleEvent(event);
      return;
  }
}

void RichEdit::PaintContent(IRenderContext* render, const UiRect& paint_rect) {
  // Nothing is drawn when the paint area misses the control.
  if (!RectsMeet(paint_rect, rect_)) return;
  Control::PaintContent(render, paint_rect);
  if (host_) host_->GetTextServices()->TxDraw(render, host_->GetControlRect(), paint_rect);
}

void RichEdit::PaintStatusImage(IRenderContext* render) {
  // A read-only edit draws neither a status image nor a prompt.
  if (read_only_) return;
  if (focused_) {
    DrawImage(render, focused_image_);
  } else {
    Control::PaintStatusImage(render);
  }
  PaintPrompt(render);
}

void RichEdit::PaintPrompt(IRenderContext* render) {
  if (!host_ || prompt_color_.empty()) return;
  platform::LRESULT length = 0;
  GETTEXTLENGTHEX request;
  TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<platform::WPARAM>(&request), 0, &length);
  // The prompt shows only while the engine holds no text.
  if (length != 0) return;
  const std::u16string prompt = GetPromptText();
  if (prompt.empty()) return;
  render->DrawText(host_->GetControlRect(), prompt, GlobalManager::GetTextColor(prompt_color_), font_id_,
                   DT_NOCLIP, 255, false);
}

void RichEdit::PaintCaret(IRenderContext* render) {
  if (read_only_ || !caret_shown_ || composing_) return;
  // An empty caret colour draws opaque black.
  const ARGB color = caret_color_.empty() ? kOpaqueBlack : GlobalManager::GetTextColor(caret_color_);
  render->DrawLine(UiRect{caret_x_, caret_y_, caret_x_, caret_y_ + caret_height_}, caret_width_, color);
}

void RichEdit::PaintChildren(IRenderContext* render, const UiRect& paint_rect) {
  if (!RectsMeet(paint_rect, rect_)) return;
  // The caret is drawn before the children and bars, so they cover it. The bars are painted here
  // explicitly after the children.
  PaintCaret(render);
  Box::PaintChildren(render, paint_rect);
  if (ScrollBar* bar = GetVScrollBar(); bar != nullptr && bar->IsVisible() && RectsMeet(bar->GetPos(), paint_rect)) {
    bar->Paint(render, paint_rect);
  }
  if (ScrollBar* bar = GetHScrollBar(); bar != nullptr && bar->IsVisible() && RectsMeet(bar->GetPos(), paint_rect)) {
    bar->Paint(render, paint_rect);
  }
}

void RichEdit::ClearImageCache() {
  ScrollableBox::ClearImageCache();
  focused_image_.ClearCache();
}

void RegisterRichEdit() {
  // Skins create the control under the name "RichEdit".
  WidgetFactory::GetInstance().Register(u"RichEdit", [] { return new RichEdit(); });
}

}  // namespace ui
