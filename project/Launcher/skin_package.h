#pragma once
// The skin package the UI framework reads: a "resources.zip" beside the
// program (delivered by a launcher update) wins over the package linked into
// the program, but only when it holds what the program needs (see
// SkinPackageIsUsable); a package that does not is set aside as
// "resources.zip.refused" with a line in the trace, and the carried package
// serves, so one bad file never keeps the launcher from showing its windows.
// The file is never opened in place: it is read whole, checked, copied to
// "update/tmp_resources.zip" and opened from the bytes read, so an update
// may replace the original while the launcher runs.

#include <cstddef>
#include <functional>
#include <string>

// The package linked into the program (set once at start-up; the bytes must
// live for the whole process). Without one, a missing "resources.zip" leaves
// the framework without a skin archive.
void SetEmbeddedSkinPackage(const void* data, size_t size);

// UI thread: opens "resources.zip" of the working folder through its copy,
// or the embedded package when there is no such file, it is set aside as
// unusable, or it cannot be copied. True when the package that was opened
// came from "resources.zip".
bool PrepareSkinPackage();

// At the exit, once the windows are gone: deletes the copy of the package
// ("update/tmp_resources.zip"), which serves only the run that made it, so
// the update folder keeps nothing of the launcher's update.
void RemoveSkinPackageCopy();

// Any thread: whether the file at |path| is a zip archive that holds every
// layout ("*.xml", global.xml among them) and every language table of the
// package carried in the program, each readable whole within the bound of a
// layout (a damaged member, or one that inflates beyond the bound, is not)
// and every layout well-formed. Without a carried package, an archive that
// opens will do. False with what is wrong in |reason| (may be null).
bool SkinPackageIsUsable(const std::string& path, std::string* reason);

// Any thread: when the package at |path| is not usable, renames it to
// |path| + ".refused" (replacing an older one), writes a line to the trace
// and returns false; true for a usable package.
bool KeepUsableSkinPackage(const std::string& path);

// Where the lines about refused packages go (standard error until set).
void SetSkinPackageTrace(std::function<void(const std::string& line)> trace);

// Reads a file of the skin's theme folder ("resources/themes/default/"): the
// member of the open skin package, else the file in that folder on disk.
bool ReadSkinThemeFile(const std::string& name, std::string* bytes);

// Loads the language table of |code| ("resources/lang/<code>.ini") from the
// open skin package; without a package, from the "resources" folder on disk.
// False when there is no such table (the language table is then empty).
bool LoadSkinLanguage(const std::string& code);
