// The base of the launcher's skinned windows. A subclass names its window
// class, skin folder and skin file; on WM_CREATE the window builds its tree
// from that XML, wraps it in the drop shadow, answers hit tests itself
// (resize borders inside the shadow, the caption area), bounds its size by
// the skin's "mininfo" and "maxinfo", binds the system buttons "closebtn",
// "minbtn", "maxbtn" and "restorebtn", and routes its messages to overridable
// handlers before the window's own message processing runs.
//
// A subclass object lives on the heap and deletes itself after its native
// window is destroyed (OnFinalMessage). UI thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/message/message_types.h"
#include "ui/i_ui_message_filter.h"
#include "ui/window.h"

namespace ui {

class Control;
struct EventArgs;

class WindowImplBase : public Window, public IUIMessageFilter {
 public:
  // Which controls are buttons and rich edits. Buttons are bound as system
  // buttons; buttons and rich edits keep their clicks inside the caption.
  // The widget library installs its own tests when it starts; until then no
  // control counts as either.
  using ControlKindTest = std::function<bool(const Control*)>;
  static void SetButtonTest(ControlKindTest test);
  static void SetRichEditTest(ControlKindTest test);

  // Shows a modal error box (caption, text); replaceable so tests see the
  // box instead of a dialog. Null restores the platform's box.
  using ErrorBoxHandler = std::function<void(const std::u16string&, const std::u16string&)>;
  static void SetErrorBoxHandler(ErrorBoxHandler handler);

  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  // Window.
  std::u16string GetWindowClassName() const override = 0;
  virtual std::u16string GetSuperClassName() const { return {}; }
  uint32_t GetClassStyle() const override;
  platform::LRESULT HandleMessage(platform::UINT message, platform::WPARAM wparam,
                                  platform::LPARAM lparam) override;
  // After WM_NCDESTROY: the window forgets its root and deletes itself.
  void OnFinalMessage() override;

  // IUIMessageFilter: the window's own filter leaves every message alone.
  platform::LRESULT MessageHandler(platform::UINT message, platform::WPARAM wparam,
                                   platform::LPARAM lparam, bool& handled) override;

  // Called once the tree is attached.
  virtual void InitWindow() {}
  // The style without the caption bits.
  virtual uint32_t GetStyle() const;
  virtual std::u16string GetResourceName() const { return {}; }
  // Controls for tags the layout builder does not know; null for none.
  virtual Control* CreateControl(const std::u16string& class_name);

  // Handlers: |handled| comes in true; clearing it hands the message on to
  // the window's message processing.
  virtual platform::LRESULT OnClose(platform::UINT message, platform::WPARAM wparam,
                                    platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnDestroy(platform::UINT message, platform::WPARAM wparam,
                                      platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnNcActivate(platform::UINT message, platform::WPARAM wparam,
                                         platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnNcCalcSize(platform::UINT message, platform::WPARAM wparam,
                                         platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnWindowPosChanging(platform::UINT message, platform::WPARAM wparam,
                                                platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnNcPaint(platform::UINT message, platform::WPARAM wparam,
                                      platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnNcLButtonDblClk(platform::UINT message, platform::WPARAM wparam,
                                              platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnNcHitTest(platform::UINT message, platform::WPARAM wparam,
                                        platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnGetMinMaxInfo(platform::UINT message, platform::WPARAM wparam,
                                            platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnMouseWheel(platform::UINT message, platform::WPARAM wparam,
                                         platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnMouseHover(platform::UINT message, platform::WPARAM wparam,
                                         platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnDpiChanged(platform::UINT message, platform::WPARAM wparam,
                                         platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnSize(platform::UINT message, platform::WPARAM wparam,
                                   platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnChar(platform::UINT message, platform::WPARAM wparam,
                                   platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnSysCommand(platform::UINT message, platform::WPARAM wparam,
                                         platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnKeyDown(platform::UINT message, platform::WPARAM wparam,
                                      platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnKillFocus(platform::UINT message, platform::WPARAM wparam,
                                        platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnSetFocus(platform::UINT message, platform::WPARAM wparam,
                                       platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnLButtonDown(platform::UINT message, platform::WPARAM wparam,
                                          platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnLButtonUp(platform::UINT message, platform::WPARAM wparam,
                                        platform::LPARAM lparam, bool& handled);
  virtual platform::LRESULT OnMouseMove(platform::UINT message, platform::WPARAM wparam,
                                        platform::LPARAM lparam, bool& handled);
  // Restores a minimised window; shows and raises any other.
  virtual void ActivateWindow();
  virtual void SetWindowText(const std::u16string& text);
  virtual std::u16string GetSkinFolder() = 0;
  virtual std::u16string GetSkinFile() = 0;

 protected:
  // Builds the tree; -1 (no window) when the skin cannot be loaded.
  platform::LRESULT OnCreate(platform::UINT message, platform::WPARAM wparam,
                             platform::LPARAM lparam, bool& handled);

  // The DPI scale changed since the layout was built (WM_DPICHANGED, with
  // the rectangle the system suggests, or null). Sizes were scaled as the
  // layout was read, so only a new layout shows the new scale; by default a
  // window keeps the one it has, and the windows that open later are built
  // at the new scale.
  virtual void OnScaleChanged(const platform::Rect* /*suggested*/) {}
  // Builds the layout anew from the skin at the current scale in place of
  // the one shown (which goes with every control of it), binds the system
  // buttons and gives the window the size the new layout asks for, about
  // its present centre. The window binds its own controls again after it.
  // False, the old layout staying, when the skin cannot be read.
  bool RebuildLayout();

 private:
  static platform::LRESULT DefaultHandler(bool& handled);
  // The tree of the skin file, unwrapped; null when it cannot be read.
  Control* BuildLayout();
  bool RouteToHandler(platform::UINT message, platform::WPARAM wparam, platform::LPARAM lparam,
                      platform::LRESULT* result);
  void SizeToAutoRoot();
  void BindSystemButtons();
  bool OnButtonClick(EventArgs* event);
  void SwapMaxRestore(bool maximized);

  int layout_scale_ = 100;  // the DPI scale the layout was built at
};

}  // namespace ui
