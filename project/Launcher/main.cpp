// The launcher program.
#include <string>
#include <vector>

#include "platform/process/process_heap.h"
#include "project/Launcher/skin_package.h"
#include "project/Launcher/launcher_entry.h"
#include "skin/embedded_resources.h"

int main(int argc, char** argv) {
  // The large blocks (a version map's answer, the tables of a game's files)
  // are held for one step of the update; given pages of their own they
  // leave the process when freed, so each step starts from what it needs.
  platform::KeepLargeAllocationsApart(size_t{4} << 20);
  // The skin package built from skin/ and carried in the program; a
  // "resources.zip" beside the program still replaces it.
  const auto package = skin::EmbeddedSkinPackage();
  SetEmbeddedSkinPackage(package.data(), package.size());
  std::vector<std::string> arguments(argv, argv + argc);
  return RunLauncher(arguments);
}
