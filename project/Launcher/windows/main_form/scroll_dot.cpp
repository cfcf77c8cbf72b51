/*
 * Binds the dot's picture, and marks the dot when its page is current; rows are made by the
 * carousel's Build.
 */
#include "project/Launcher/windows/main_form/scroll_dot.h"

#include "project/Launcher/windows/main_form/find_sub_control.h"

namespace MainComponents {

void ScrollDot::Init() { btn_dot_ = FindSubControl(this, u"btn_dot"); }

void ScrollDot::ShowCurrent(bool current) {
  if (current) Selected(true, false);
  if (btn_dot_ != nullptr) btn_dot_->SetEnabled(!current);
}

}  // namespace MainComponents
