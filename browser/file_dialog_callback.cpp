#include "browser/file_dialog_callback.h"

#include <utility>

#include "base/thread/thread_registry.h"
#include "browser/browser_handler.h"

namespace jov_comp {

FileDialogCallback::FileDialogCallback(std::weak_ptr<BrowserHandler> handler,
                                       std::shared_ptr<Browser> browser, int backend_node_id)
    : handler_(std::move(handler)), browser_(std::move(browser)), backend_node_id_(backend_node_id) {}

void FileDialogCallback::Continue(std::vector<std::string> file_paths) {
  if (answered_.exchange(true)) return;
  // The handler and the engine are reached on the UI thread only; the
  // handler is looked up there, when the task runs.
  kbase::ThreadRegistry::PostTask(
      kThreadUI, [handler = handler_, browser = browser_, node = backend_node_id_,
                  paths = std::move(file_paths)] {
        if (auto alive = handler.lock()) alive->SetFileInputFiles(browser, node, paths);
      });
}

void FileDialogCallback::Cancel() { answered_.store(true); }

}  // namespace jov_comp
