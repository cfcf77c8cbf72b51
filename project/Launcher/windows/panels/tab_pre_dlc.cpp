/*
 * Posts the current page's GameStateCode to the game windows as the pre-download action reply, and
 * shows the one-button occupied notice through the store's relay.
 */
#include "project/Launcher/windows/panels/tab_pre_dlc.h"

#include "project/Launcher/core/launcher_messages.h"

namespace MainComponents {

void TabPreDlc::ReportStateToGame() {
  context_.store->gameServices().PostToGameWindows(kMsgPreDownloadActionReply, 0, GameStateCode());
}

void TabPreDlc::ShowOccupiedMessage() {
  MessageBoxRequest notice;
  notice.titleKey = "STRING_ERROR_NOTICE";
  notice.contentKey = "STRING_ERROR_DLC_OCCUPIED";
  notice.secondButtonKey = "STRING_CONFIRM";
  context_.store->relay().ShowMessageBox(std::move(notice));
}

}  // namespace MainComponents
