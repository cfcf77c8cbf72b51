#pragma once
// The answer to a page's file input, given once from any thread: the chosen
// files go into the input on the UI thread; a cancel leaves the input as it
// was. Later answers are ignored, and an answer that comes after the
// browser's handler has gone does nothing.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace jov_comp {

struct Browser;
class BrowserHandler;

class FileDialogCallback {
 public:
  FileDialogCallback(std::weak_ptr<BrowserHandler> handler, std::shared_ptr<Browser> browser,
                     int backend_node_id);
  void Continue(std::vector<std::string> file_paths);
  void Cancel();
  bool answered() const { return answered_.load(); }

 private:
  const std::weak_ptr<BrowserHandler> handler_;
  const std::shared_ptr<Browser> browser_;
  const int backend_node_id_;
  std::atomic<bool> answered_{false};
};
using FileDialogCallbackPtr = std::shared_ptr<FileDialogCallback>;

}  // namespace jov_comp
