#pragma once
// What a laid-out window's texts lack in room, for the checks that run every
// window in every language: a label or button whose single line of table text does
// not fit inside its padding, one whose text sits at the top of a box much
// taller than it, and a button with a face (a state image behind its text)
// that leaves less than |side| pixels between its text and its edges.

#include <string>
#include <vector>

#include "platform/text/utf_conversion.h"
#include "ui/box.h"
#include "ui/controls/button.h"
#include "ui/controls/check_box.h"
#include "ui/controls/label.h"
#include "ui/render/i_render_context.h"
#include "ui/window.h"

namespace windows_test {

// What the label's single line of text lacks to fit inside its padding, as
// lines naming it; empty when it fits.
inline std::vector<std::string> LabelFitProblems(ui::Label& label, ui::IRenderContext& render) {
  std::vector<std::string> problems;
  const std::u16string text = label.GetText();
  const ui::UiRect rect = label.GetPos(true);
  if (text.empty() || rect.IsEmpty()) return problems;
  const ui::UiRect padding = label.GetTextPadding();
  const ui::UiRect measured = render.MeasureText(text, label.GetFont(), ui::DT_SINGLELINE, -1);
  const std::string what = platform::UTF16ToUTF8(label.GetName()) + " \"" + platform::UTF16ToUTF8(text) + "\"";
  const int roomX = rect.Width() - padding.left - padding.right - measured.Width();
  const int roomY = rect.Height() - padding.top - padding.bottom - measured.Height();
  if (roomX < 0) problems.push_back(what + ": " + std::to_string(-roomX) + " px too narrow");
  if (roomY < 0) problems.push_back(what + ": " + std::to_string(-roomY) + " px too low");
  if ((label.GetTextStyle() & (ui::DT_VCENTER | ui::DT_BOTTOM)) == 0 && roomY > 6) {
    problems.push_back(what + ": sits at the top of a box " + std::to_string(roomY) + " px taller than it");
  }
  return problems;
}

namespace text_room_detail {

inline void Collect(ui::Control* control, ui::IRenderContext& render, int side,
                    std::vector<std::string>* problems) {
  if (control == nullptr || !control->IsVisible()) return;
  if (auto* box = dynamic_cast<ui::Box*>(control)) {
    for (int i = 0; i < box->GetCount(); ++i) Collect(box->GetItemAt(static_cast<size_t>(i)), render, side, problems);
    return;
  }
  auto* label = dynamic_cast<ui::Label*>(control);
  // Texts of the language tables only: paths and figures the code shows are
  // cut with an ellipsis by design.
  if (label == nullptr || !label->IsSingleLine() || label->GetTextId().empty()) return;
  for (std::string& problem : LabelFitProblems(*label, render)) problems->push_back(std::move(problem));
  const ui::UiRect rect = label->GetPos(true);
  const int textWidth = render.MeasureText(label->GetText(), label->GetFont(), ui::DT_SINGLELINE, -1).Width();
  const bool faced = dynamic_cast<ui::Button*>(label) != nullptr && dynamic_cast<ui::CheckBox*>(label) == nullptr &&
                     !label->GetStateImageMap().GetImagePath(ui::kStateImageBk, ui::kControlStateNormal).empty();
  if (faced && !rect.IsEmpty() && rect.Width() - textWidth < 2 * side) {
    problems->push_back(platform::UTF16ToUTF8(label->GetName()) + " \"" + platform::UTF16ToUTF8(label->GetText()) +
                        "\": less than " + std::to_string(side) + " px beside its text");
  }
}

}  // namespace text_room_detail

inline std::vector<std::string> TextRoomProblems(ui::Window& window, int side) {
  std::vector<std::string> problems;
  if (window.GetRenderContext() != nullptr) {
    text_room_detail::Collect(window.GetRoot(), *window.GetRenderContext(), side, &problems);
  }
  return problems;
}

}  // namespace windows_test
