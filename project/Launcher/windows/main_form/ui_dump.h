#pragma once
// A picture of every control of every window of the UI framework, for
// end-to-end tests: one JSON line per control (window class, whether the
// window is shown, whether it takes input, name, tag, text,
// text id, normal text colour, the room the text needs as the window's
// render context measures it and the label's text padding, visible with its
// ancestors, enabled, state, a box's padding,
// selected, value, normal image, background image, screen rectangle), one
// line for each item of a shown pop-up menu (window "PopupMenu", named by its
// command id), and a closing line with the counts. The program writes
// it when asked (SIGUSR1 with $LAUNCHER_UI_DUMP naming the file). UI thread
// only.

#include <string>

class UiDump {
 public:
  // The environment variable that names the dump file.
  static constexpr char kEnvironmentName[] = "LAUNCHER_UI_DUMP";

  // The lines of the dump, each ending in a newline; the closing line is
  // {"end":true,"windows":W,"controls":C}.
  static std::string Lines();
  // Writes the dump to |path| through a temporary file renamed over it, so a
  // reader never sees half a dump. False when it could not be written.
  static bool WriteTo(const std::string& path);
  // A window waits for the paint that lays it out for the first time (a
  // window just made, or rebuilt at a new scale): a dump now would show it
  // with no places at all.
  static bool WaitsForAFirstLayout();
};
