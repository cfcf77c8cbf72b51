#pragma once
// What the launcher asks of the engine as an application: the switches the
// engine process starts with and the page object that every page gets
// before any of its own scripts runs.

#include <string>
#include <vector>

namespace jov_comp {

class ClientApp {
 public:
  // The name of the binding through which page scripts reach the launcher.
  static constexpr const char* kBindingName = "__jovCefBinding";
  // The page-side functions the launcher calls into: the answer of a page
  // call and a call of a function the page registered.
  static constexpr const char* kAnswerFunction = "__jovCefAnswer";
  static constexpr const char* kCallJsFunction = "__jovCefCallJs";
  // Picks the row of an open drop-down list at a fraction of its height.
  static constexpr const char* kPickPopupRow = "__jovCefPickPopupRow";
  // The page's function that gives an open list's select back the choice
  // it had when the list opened (the list closed without a pick).
  static constexpr const char* kRestorePopupChoice = "__jovCefRestorePopupChoice";

  // The engine's command line after the program: the pipe, the data folder,
  // no pop-up windows, no GPU, nothing that talks to the network by itself.
  // |as_root|: the engine's sandbox cannot run for root, so it is switched
  // off then, and only then. |dev_tools|: the engine also serves its
  // protocol and inspector on 127.0.0.1 at a port the system picks (written
  // into "DevToolsActivePort" of the profile); without it the engine listens
  // on no port. A screen size (CSS pixels, both above 0) makes the engine's
  // screen that size.
  static std::vector<std::string> EngineSwitches(const std::string& user_data_dir, bool as_root,
                                                 bool dev_tools = false, int screen_width = 0,
                                                 int screen_height = 0);

  // The script added to every new document: defines JovCefWebInstance with
  // "call" and "register", and reports the title and the cursor.
  static const std::string& PageObjectScript();
};

}  // namespace jov_comp
