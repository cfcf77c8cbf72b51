#pragma once
// The file-check page: the check's progress, and why the last check could
// not be made when no update server answered it.

#include <cstdint>

#include "project/Launcher/windows/panels/tab_asset.h"
#include "ui/controls/label.h"
#include "ui/controls/progress.h"

namespace MainComponents {

class TabAssetCheck : public TabAsset {
 public:
  using TabAsset::TabAsset;
  void InitPage() override;
  void ResetControls() override;
  // Shows the outcome of the last check: nothing, or that the update server
  // cannot be reached.
  void Refresh() override;
  void ShowCheckProgress(int32_t percent);

 private:
  ui::Label* label_ = nullptr;
  ui::Progress* progress_ = nullptr;
};

}  // namespace MainComponents
