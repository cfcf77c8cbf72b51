/*
 * Turns the store's box requests into self-owning dialog windows. Each open checks that the handle
 * is a live window of this process, allocates the box, fills it from the request and hands it to
 * Show, which either shows it or deletes it. Message-box texts may each be a key or a literal,
 * while options-box texts are always language keys.
 */
#include "project/Launcher/windows/dialogs/window_dialog_host.h"

#include <string>
#include <utility>
#include <vector>

#include "base/util/string_util.h"
#include "platform/message/message_api.h"
#include "platform/window/window_api.h"
#include "project/Launcher/windows/dialogs/msg_box.h"
#include "project/Launcher/windows/dialogs/options_box.h"

namespace {

// A null, dead or foreign handle yields null, so the caller refuses before allocating anything.
platform::HWND OwnerWindow(WindowHandle owner) {
  const auto hwnd = reinterpret_cast<platform::HWND>(owner);
  if (hwnd == nullptr || !platform::IsWindow(hwnd) || platform::IsForeignWindow(hwnd)) return nullptr;
  return hwnd;
}

MsgBox::TextSlot Slot(const BoxText& text) { return MsgBox::TextSlot{text.isKey, text.text}; }

}  // namespace

bool WindowDialogHost::OpenMessageBox(WindowHandle owner, const MessageBoxContent& content,
                                      AnswerCallback answer) {
  const platform::HWND ownerWindow = OwnerWindow(owner);
  if (ownerWindow == nullptr) return false;
  auto* box = new MsgBox;
  box->title = Slot(content.title);
  box->content = Slot(content.content);
  box->detail = Slot(content.detail);
  // Both captions share one flag. If either caption is a key, both are looked up as keys,
  // including a literal first caption.
  if (content.firstButton.isKey || content.secondButton.isKey) {
    box->SetButtonTextIds(content.firstButton.text, content.secondButton.text);
  } else {
    box->SetButtonTexts(content.firstButton.text, content.secondButton.text);
  }
  // Show deletes the box when its window cannot be made.
  return box->Show(ownerWindow, std::move(answer), content.swapButtons);
}

bool WindowDialogHost::OpenOptionsBox(WindowHandle owner, const OptionsBoxContent& content,
                                      AnswerCallback answer) {
  const platform::HWND ownerWindow = OwnerWindow(owner);
  if (ownerWindow == nullptr) return false;
  auto* box = new OptionsBox;
  // Texts arrive as UTF-8 and are converted, then always flagged as language keys.
  box->SetContent(kbase::UTF8ToUTF16(content.contentKey), true);
  box->SetGroup(content.groupName);
  std::vector<std::u16string> options;
  options.reserve(content.optionKeys.size());
  for (const std::string& key : content.optionKeys) options.push_back(kbase::UTF8ToUTF16(key));
  box->SetOptions(std::move(options), true);
  box->SetButtonText(kbase::UTF8ToUTF16(content.buttonKey), true);
  box->SetSelected(content.selectedIndex);
  return box->Show(ownerWindow, std::move(answer));
}
