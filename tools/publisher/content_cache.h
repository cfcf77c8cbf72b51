// Generated content shared by the test processes of one build. Every
// end-to-end test runs in a process of its own, and generating the content
// (three game versions made from the stand-in game, their patches, three
// skin packages) costs seconds of processor time under the sanitizers: the
// content is made once for what generates it and read by every process
// after that.
//
// An entry is a folder named by a key over what the content is made from:
// the launcher program it carries (when one is named), the stand-in game,
// the skin package, the posters and the generator's own libraries, each by
// path, size and modification time. A change of any of them makes a new
// entry, and the entries whose inputs changed are removed when one is made.
// An entry is generated in a temporary folder beside it and renamed into
// place with its description written, so a process never sees a half-made
// entry, and two processes that miss at once both generate and the first
// rename wins. The content is read-only to its users (GeneratedContent::
// shared): a test that changes served files generates content of its own.
#pragma once

#include <string>

#include "tools/publisher/content_generator.h"

namespace publisher {

class ContentCache {
 public:
  // Entries under |folder| (created when missing).
  explicit ContentCache(std::string folder);

  // The cache of this build's tests, in its build tree.
  static ContentCache ForThisBuild();

  // The content carrying |launcherProgramPath| as every launcher version's
  // program (none: the generated stand-in), from its entry, made now when
  // there is none. |made| (optional) tells whether this call generated it.
  // False, with a reason in |error|, when it can be neither read nor made.
  bool Get(const std::string& launcherProgramPath, GeneratedContent* out, std::string* error,
           bool* made = nullptr);

  // The entry's folder name for |launcherProgramPath|: a digest of what the
  // content is made from, as those files are now.
  std::string KeyFor(const std::string& launcherProgramPath) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string Inputs(const std::string& launcherProgramPath) const;
  bool ReadEntry(const std::string& entry, GeneratedContent* out) const;
  bool MakeEntry(const std::string& launcherProgramPath, const std::string& entry, bool* made,
                 std::string* error) const;
  void RemoveStaleEntries(const std::string& keep) const;

  std::string folder_;
};

}  // namespace publisher
