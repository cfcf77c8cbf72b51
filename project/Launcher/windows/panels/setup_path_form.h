#pragma once
// The install-path dialog: the folder the game will be installed into, the
// space an install needs (4 GiB) and the space free on the file system that
// holds the folder (red below 4 GiB). "btn_change" opens the folder picker;
// a picked parent folder gets the game folder's name appended and becomes
// the store's game path at once. "btn_ok" or Enter answers 1; the close
// button, Escape or the system close answer 0. A new display scale builds
// the layout anew, showing the same folder and space.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "project/Launcher/windows/panels/confirm_dialog.h"
#include "ui/controls/label.h"

class SetupPathForm : public ConfirmDialog {
 public:
  static constexpr char16_t kClassName[] = u"SetupPathForm";
  static constexpr char16_t kGameFolderName[] = u"Valdrenth Game";
  // Free space below this shows in the warning colour.
  static constexpr uint64_t kWarningBelow = uint64_t{1} << 32;

  // Creates the dialog owned by |owner|, disables the owner, centres the
  // dialog on it and shows it. Null when the window could not be made (the
  // owner is then left enabled and |result| never runs).
  static SetupPathForm* Open(ui::Window* owner, DialogResult::Callback result);

  // The folder an install into |parent| goes to: |parent|, a "/" unless it
  // already ends in one, and the game folder's name.
  static std::u16string ComposeGameFolder(const std::u16string& parent);
  // Where the folder picker opens for the game path |gamePath|: the folder
  // the game folder sits in (a pick there keeps the path as it is), or its
  // nearest existing ancestor. Empty when nothing of it exists.
  static std::u16string PickerStartFolder(const std::u16string& gamePath);

  std::u16string GetWindowClassName() const override { return kClassName; }
  std::u16string GetSkinFolder() override { return u"setup"; }
  std::u16string GetSkinFile() override { return u"skin.xml"; }
  void InitWindow() override;

  // Shows |folder| with its free space. With |picked| on, |folder| is a
  // parent the user chose: the game folder inside it is shown and stored as
  // the game path (settings saved, version reloaded, main window refreshed).
  // False, changing nothing, when the free space cannot be read (a notice
  // says so).
  bool SetPath(const std::u16string& folder, bool picked);
  // Opens the folder picker owned by this dialog.
  void ChooseFolder();

 protected:
  void OnScaleChanged(const platform::Rect* suggested) override;

 private:
  // What the labels show: a folder and the space free where it is.
  struct Shown {
    std::u16string folder;
    uint64_t freeBytes = 0;
  };

  // Joins the layout: the click handler and the labels.
  void BindLayout();
  bool OnClick(ui::EventArgs* event);
  void Show(const Shown& shown);
  void ShowSpace(uint64_t freeBytes);

  ui::Label* pathLabel_ = nullptr;
  ui::Label* needLabel_ = nullptr;
  ui::Label* freeLabel_ = nullptr;
  // Nothing until a folder's space could be read.
  std::optional<Shown> shown_;
};
