/*
 * Holds the UI framework's process-wide state in function-local statics: resource path, render
 * factory, languages, probed font faces, fonts, text colors, classes, parsed layouts and a weak
 * image cache. Startup fills it in order: render factory, resource path, DPI scale, font map and
 * face probes, then global.xml and the language table. Shutdown tears it down. ReloadSkin empties
 * the skin-derived tables and caches, loads the skin and language again and makes every window
 * measure itself anew. Resource files are read from the open skin archive first and from disk
 * after it.
 */
#include "ui/global_manager.h"

#include <pango/pango-font.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/fonts/font_probe.h"
#include "platform/system/windows_version.h"
#include "platform/window/window_api.h"
#include "ui/dpi_manager.h"
#include "ui/language_table.h"
#include "ui/layout_builder.h"
#include "ui/box.h"
#include "ui/control.h"
#include "ui/window.h"
#include "ui/registered_window_list.h"
#include "ui/render/render_factory_gdiplus.h"
#include "ui/render/text_layout.h"
#include "ui/skin_archive.h"
#include "ui/wide_text.h"
#include "ui/timer_manager.h"

namespace ui {

namespace {

// Image cache keys: shorter first, equal lengths compared from the last
// character backwards (paths of one skin share long prefixes).
struct ImageKeyLess {
  // Example: u"a/b.png" and u"c/b.png" have equal length and match from the end back to the first
  // character, where 'a' < 'c' orders the first before the second.
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = a.size(); i > 0; --i) {
      if (a[i - 1] != b[i - 1]) return a[i - 1] < b[i - 1];
    }
    return false;
  }
};

using ImageCache = std::map<std::u16string, std::weak_ptr<ImageInfo>, ImageKeyLess>;

// The running language is written on the UI thread and read by workers, so
// it is kept apart from the UI thread's unlocked state.
struct RunningLanguage {
  // Guards only the code; the state returned by Global() has no lock.
  std::mutex lock;
  std::u16string code;
};

RunningLanguage& TheRunningLanguage() {
  static RunningLanguage running;
  return running;
}

void PublishRunningLanguage(const std::u16string& code) {
  // The texts are drawn for the language they are written in.
  TextLayout::SetLanguage(Utf16ToUtf8(code));
  RunningLanguage& running = TheRunningLanguage();
  std::lock_guard<std::mutex> hold(running.lock);
  running.code = code;
}

struct FaceProbe {
  // Whether the regular, bold and italic faces of a set were found, in that order.
  std::array<bool, 3> available{false, false, false};
};

struct State {
  std::u16string resource_path;
  std::unique_ptr<IRenderFactory> render_factory;
  CreateControlCallback create_control_callback;
  std::u16string language = u"zh_CN";
  std::u16string channel = u"AppStore";
  std::u16string default_text_color = u"textdefaultcolor";
  std::u16string default_disabled_text_color = u"textdefaultdisablecolor";
  FaceProbe system_faces;
  FaceProbe button_faces;
  std::map<std::u16string, std::unique_ptr<FontInfo>> fonts;
  std::map<std::u16string, int> font_sizes;  // as given, before DPI scaling
  std::u16string default_font_id;
  std::map<std::u16string, ARGB> colors;
  std::map<std::u16string, std::u16string> classes;
  // Parsed layout files by the name they were asked for.
  std::map<std::u16string, std::unique_ptr<LayoutBuilder>> layout_cache;
};

State& Global() {
  static State state;
  return state;
}

// Outlives every image: an image released during exit still finds it.
ImageCache& Images() {
  static ImageCache* cache = new ImageCache;
  return *cache;
}

const std::u16string& FallbackFace() {
  // Chosen once by an OS version check and kept for the life of the process.
  static const std::u16string face =
      platform::IsWindowsVersionAtLeast(0) ? std::u16string(u"\u5FAE\u8F6F\u96C5\u9ED1") : u"Arial";
  return face;
}

bool IsRelativePath(const std::u16string& path) {
  // An empty path counts as relative. A leading slash or backslash, or a colon as the second
  // character, marks an absolute one: u"C:\\skin" is absolute and u"skin/a.png" is relative.
  if (path.empty()) return true;
  if (path[0] == u'/' || path[0] == u'\\') return false;
  return !(path.size() >= 2 && path[1] == u':');
}

// A skin path as a path on this system's disk.
std::string DiskPath(const std::u16string& path) {
  std::u16string slashed = path;
  for (char16_t& c : slashed) {
    // Backslashes become forward slashes before the UTF-8 conversion.
    if (c == u'\\') c = u'/';
  }
  return Utf16ToUtf8(slashed);
}

bool ReadDiskFile(const std::u16string& path, std::string* out, uint64_t max_size) {
  const std::string disk_path = DiskPath(path);
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(disk_path, error);
  // The size is checked before anything is read, so a file over max_size is never loaded; *out
  // changes only on success.
  if (error || size > max_size) return false;
  std::ifstream file(disk_path, std::ios::binary);
  if (!file) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  // A short read fails the whole call.
  if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  *out = std::move(bytes);
  return true;
}

void ProbeFaces(FontFaceSet set, FaceProbe* probe) {
  const ProbedFontFaces faces = GetProbedFontFaces(set);
  const std::u16string* names[3] = {&faces.regular, &faces.bold, &faces.italic};
  for (size_t i = 0; i < 3; ++i) {
    // An empty name counts as missing without asking the platform.
    probe->available[i] = !names[i]->empty() && platform::IsFontFacePresent(Utf16ToUtf8(*names[i]));
  }
}

// "system" and "button" become the probed face of their set for the style;
// a face the probe did not find, or an empty one, becomes the fallback.
std::u16string ResolveFace(const std::u16string& face, bool bold, bool italic) {
  FontFaceSet set;
  if (face == u"system") {
    set = FontFaceSet::kSystem;
  } else if (face == u"button") {
    set = FontFaceSet::kButton;
  } else {
    return face;
  }
  const ProbedFontFaces faces = GetProbedFontFaces(set);
  // Bold wins over italic: a bold italic "system" font takes the bold face.
  const int index = bold ? 1 : italic ? 2 : 0;
  const std::u16string& probed = index == 1 ? faces.bold : index == 2 ? faces.italic : faces.regular;
  if (probed.empty() || !GlobalManager::IsProbedFaceAvailable(set, index)) return FallbackFace();
  return probed;
}

std::u16string ImageKey(const std::u16string& path) {
  std::u16string key = NormalizeFilePath(path);
  // The key serves both as the cache key and as the path the image is loaded from.
  if (SkinArchive::Get() != nullptr) key = SkinArchive::NormalizeZipPath(key);
  return key;
}

std::unique_ptr<ImageInfo> LoadImageInfo(const std::u16string& key) {
  std::string bytes;
  std::unique_ptr<ImageInfo> info;
  if (SkinArchive::Get() != nullptr &&
      GlobalManager::ReadZipEntry(key, &bytes, GlobalManager::kMaxImageFileSize)) {
    info = ImageInfo::FromBytes(bytes, key);
  }
  // The disk is tried when no archive is open, or when the archive lacks the entry or its bytes
  // did not decode.
  if (!info && ReadDiskFile(key, &bytes, GlobalManager::kMaxImageFileSize)) {
    info = ImageInfo::FromBytes(bytes, key);
  }
  return info;
}

// The deleter of cached images; it runs when the last shared owner lets go.
void ReleaseImage(ImageInfo* image) {
  if (image->bCached) {
    ImageCache& cache = Images();
    auto it = cache.find(image->sImageFullPath);
    // A newer image of the same path may have taken the entry since.
    if (it != cache.end() && it->second.expired()) cache.erase(it);
  }
  delete image;
}

// A visit of the whole tree (it finds nothing): the control's size is
// estimated again at the next layout.
Control* MarkForNewEstimate(Control* control, void*) {
  // Returning null keeps FindControl from stopping, so every control is visited.
  control->SetReEstimateSize(true);
  return nullptr;
}

}  // namespace

FontInfo::~FontInfo() {
  // The description is made by pango_font_description_new in AddFont and is owned by this record.
  if (hFont != nullptr) pango_font_description_free(hFont);
}

void GlobalManager::Startup(const std::u16string& resource_root, const CreateControlCallback& callback,
                            const std::u16string& theme, const std::u16string& language) {
  State& g = Global();
  g.render_factory = std::make_unique<RenderFactory_GdiPlus>();
  // The theme is appended to the root; SetResourcePath then adds a trailing separator.
  SetResourcePath(resource_root + theme);
  g.create_control_callback = callback;

  DpiManager* dpi = DpiManager::GetInstance();
  // DPI adaptation is always on after startup, and the scale comes from the system DPI.
  if (!dpi->IsAdaptDpi()) dpi->SetAdaptDPI(true);
  dpi->SetScaleFromDpi(platform::GetDpiForSystem());

  // Fonts the installer registered before start-up become visible to text.
  TextLayout::RefreshFontMap();
  // Probed once here; IsProbedFaceAvailable answers from these results.
  ProbeFaces(FontFaceSet::kSystem, &g.system_faces);
  ProbeFaces(FontFaceSet::kButton, &g.button_faces);

  // Runs after the DPI scale and the face probes are in place; AddFont reads both.
  LoadGlobalXml();

  g.language = language;
  PublishRunningLanguage(language);
  // The path is the resource root, then "lang\\", the language code and ".ini". With an archive
  // open it is read as an entry, else from disk with forward slashes. An entry that cannot be read
  // leaves the table untouched.
  const std::u16string table = resource_root + u"lang\\" + language + u".ini";
  if (SkinArchive::Get() != nullptr) {
    std::string bytes;
    if (ReadZipEntry(table, &bytes)) LanguageTable::GetInstance().LoadFromMemory(bytes);
  } else {
    LanguageTable::GetInstance().LoadFromFile(Utf8ToUtf16(DiskPath(table)));
  }
}

void GlobalManager::Shutdown() {
  CloseSkinArchive();
  Global().render_factory.reset();
  RegisteredWindowList::GetInstance().Clear();
  RemoveAllFonts();
  ClearLayoutCache();
  TextLayout::ReleaseFontMap();
  TimerManager::GetInstance()->Shutdown();
}

void GlobalManager::LoadGlobalXml() {
  // The window only lets the builder take the "Global" root; no control is
  // built from this file.
  Window window;
  LayoutBuilder builder;
  Control* built = builder.Create(u"global.xml", CreateControlCallback(), &window);
  delete built;
}

void GlobalManager::ReloadSkin(const std::u16string& resource_path, const std::function<void()>& done) {
  RemoveAllFonts();
  RemoveAllTextColors();
  RemoveAllClasss();
  for (const RegisteredWindowList::Entry& entry : RegisteredWindowList::GetInstance().entries()) {
    if (entry.window != nullptr && entry.window->GetRoot() != nullptr) {
      entry.window->GetRoot()->ClearImageCache();
    }
  }
  // Images still held elsewhere stay alive. Their paths load afresh on the next GetImage, and
  // ReleaseImage leaves that newer entry alone.
  RemoveAllImages();
  // Layouts parsed from the old skin must not outlive it.
  ClearLayoutCache();
  // An empty path keeps the current resource path.
  if (!resource_path.empty()) SetResourcePath(resource_path);
  LoadGlobalXml();

  // The language stays the one last set by Startup or SetLanguage.
  PublishRunningLanguage(Global().language);
  const std::u16string table = u"resources/lang/" + Global().language + u".ini";
  if (SkinArchive::Get() != nullptr) {
    std::string bytes;
    if (ReadZipEntry(table, &bytes)) LanguageTable::GetInstance().LoadFromMemory(bytes);
  } else {
    LanguageTable::GetInstance().LoadFromFile(u"./" + table);
  }
  // The callback runs after the new skin and table are loaded, but before the windows measure
  // themselves again.
  if (done) done();
  // Texts the layout set from the table change only on the next paint, and
  // they change their sizes too: every control of every window estimates
  // its size again and the window lays itself out anew before it repaints
  // in the new language. (A repaint alone kept the old language's places:
  // a label sized by its text cut the longer new one.)
  for (const RegisteredWindowList::Entry& entry : RegisteredWindowList::GetInstance().entries()) {
    Control* root = entry.window != nullptr ? entry.window->GetRoot() : nullptr;
    if (root == nullptr) continue;
    root->FindControl(MarkForNewEstimate, nullptr, 0);
    root->ArrangeSelf();
  }
}

Control* GlobalManager::CreateBox(const std::u16string& layout_file, const CreateControlCallback& callback) {
  auto& cache = Global().layout_cache;
  auto it = cache.find(layout_file);
  // A cached builder builds again from its parsed root, so the layout file is parsed only once.
  if (it != cache.end()) return it->second->CreateFromRoot(callback);
  auto builder = std::make_unique<LayoutBuilder>();
  Control* built = builder->Create(layout_file, callback);
  // Only a successful build is cached, so a failing file is parsed again on each call.
  if (built != nullptr) cache.emplace(layout_file, std::move(builder));
  return built;
}

void GlobalManager::FillBox(Box* box, const std::u16string& layout_file, const CreateControlCallback& callback) {
  if (box == nullptr) return;
  LayoutBuilder builder;
  // Always parses the file anew and caches nothing.
  builder.Create(layout_file, callback, box->GetWindow(), nullptr, box);
}

void GlobalManager::FillBoxWithCache(Box* box, const std::u16string& layout_file,
                                     const CreateControlCallback& callback) {
  if (box == nullptr) return;
  auto& cache = Global().layout_cache;
  auto it = cache.find(layout_file);
  if (it != cache.end()) {
    // Same caching as CreateBox, but the controls go into box and its window.
    it->second->CreateFromRoot(callback, box->GetWindow(), nullptr, box);
    return;
  }
  auto builder = std::make_unique<LayoutBuilder>();
  if (builder->Create(layout_file, callback, box->GetWindow(), nullptr, box) != nullptr) {
    cache.emplace(layout_file, std::move(builder));
  }
}

size_t GlobalManager::GetLayoutCacheSize() { return Global().layout_cache.size(); }

void GlobalManager::ClearLayoutCache() { Global().layout_cache.clear(); }

void GlobalManager::SetResourcePath(const std::u16string& path) {
  std::u16string& stored = Global().resource_path;
  stored = path;
  // A backslash is added unless the path already ends in a separator: u"skin/default" becomes
  // u"skin/default\\", and an empty path stays empty.
  if (!stored.empty() && stored.back() != u'\\' && stored.back() != u'/') stored.push_back(u'\\');
}

const std::u16string& GlobalManager::GetResourcePath() { return Global().resource_path; }
const std::u16string& GlobalManager::GetLanguage() { return Global().language; }

std::u16string GlobalManager::GetRunningLanguage() {
  RunningLanguage& running = TheRunningLanguage();
  std::lock_guard<std::mutex> hold(running.lock);
  // Returns a copy taken under the lock, the form in which worker threads read it.
  return running.code;
}

void GlobalManager::SetLanguage(const std::u16string& language) { Global().language = language; }
const std::u16string& GlobalManager::GetChannel() { return Global().channel; }
void GlobalManager::SetChannel(const std::u16string& channel) { Global().channel = channel; }
IRenderFactory* GlobalManager::GetRenderFactory() { return Global().render_factory.get(); }

const CreateControlCallback& GlobalManager::GetCreateControlCallback() {
  return Global().create_control_callback;
}

const std::u16string& GlobalManager::GetDefaultTextColor() { return Global().default_text_color; }
void GlobalManager::SetDefaultTextColor(const std::u16string& name) { Global().default_text_color = name; }

const std::u16string& GlobalManager::GetDefaultDisabledTextColor() {
  return Global().default_disabled_text_color;
}

void GlobalManager::SetDefaultDisabledTextColor(const std::u16string& name) {
  Global().default_disabled_text_color = name;
}

bool GlobalManager::IsProbedFaceAvailable(FontFaceSet set, int index) {
  // Indexes follow the regular, bold, italic order; any other index gives false.
  if (index < 0 || index > 2) return false;
  const FaceProbe& probe = set == FontFaceSet::kSystem ? Global().system_faces : Global().button_faces;
  return probe.available[static_cast<size_t>(index)];
}

void GlobalManager::CloseSkinArchive() { SkinArchive::Close(); }

bool GlobalManager::ReadZipEntry(const std::u16string& path, std::string* out, uint64_t max_size) {
  return SkinArchive::ReadEntry(path, out, max_size);
}

bool GlobalManager::ReadResourceFile(const std::u16string& path, std::string* out, uint64_t max_size) {
  // A relative path is joined to the resource path, then the whole path is normalized; the archive
  // is tried before the disk.
  std::u16string full = IsRelativePath(path) ? Global().resource_path + path : path;
  full = NormalizeFilePath(full);
  if (SkinArchive::Get() != nullptr && SkinArchive::ReadEntry(full, out, max_size)) return true;
  return ReadDiskFile(full, out, max_size);
}

std::u16string GlobalManager::NormalizeZipPath(const std::u16string& path) {
  return SkinArchive::NormalizeZipPath(path);
}

HFONT GlobalManager::AddFont(const std::u16string& font_id, const std::u16string& face_name, int size,
                             bool bold, bool underline, bool italic, bool is_default) {
  State& g = Global();
  // An empty id becomes the number of fonts stored so far, as decimal text: with three fonts it is
  // u"3".
  const std::u16string id = font_id.empty() ? Utf8ToUtf16(std::to_string(g.fonts.size())) : font_id;
  const std::u16string face = ResolveFace(face_name, bold, italic);
  // The pixel size is scaled for the DPI. The size as given is stored apart, so RescaleFonts can
  // scale it again.
  const int pixels = DpiManager::GetInstance()->ScaleInt(size);

  HFONT result = nullptr;
  // An id already present is left as it is and nullptr comes back, yet is_default still makes that
  // id the default.
  if (g.fonts.find(id) == g.fonts.end()) {
    auto info = std::make_unique<FontInfo>();
    info->hFont = pango_font_description_new();
    pango_font_description_set_family(info->hFont, Utf16ToUtf8(face).c_str());
    // Pango absolute sizes are in device units times PANGO_SCALE.
    pango_font_description_set_absolute_size(info->hFont, static_cast<double>(pixels) * PANGO_SCALE);
    // A bold font asks for the bold face of the family.
    pango_font_description_set_weight(info->hFont, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(info->hFont, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    info->sFontName = face;
    info->iSize = pixels;
    info->bBold = bold;
    info->bUnderline = underline;
    info->bItalic = italic;
    result = info->hFont;
    g.fonts.emplace(id, std::move(info));
    g.font_sizes[id] = size;
  }
  if (is_default) g.default_font_id = id;
  return result;
}

FontInfo* GlobalManager::GetFont(const std::u16string& font_id) {
  State& g = Global();
  // An empty id asks for the default font; an unknown id gives nullptr.
  auto it = g.fonts.find(font_id.empty() ? g.default_font_id : font_id);
  return it == g.fonts.end() ? nullptr : it->second.get();
}

const std::u16string& GlobalManager::GetDefaultFontId() { return Global().default_font_id; }

void GlobalManager::RemoveAllFonts() {
  Global().fonts.clear();
  Global().font_sizes.clear();
}

void GlobalManager::RescaleFonts() {
  State& g = Global();
  for (auto& [id, info] : g.fonts) {
    // Each font is scaled from its stored unscaled size, not from its current pixels, so repeated
    // rescaling does not compound.
    const int pixels = DpiManager::GetInstance()->ScaleInt(g.font_sizes[id]);
    pango_font_description_set_absolute_size(info->hFont, static_cast<double>(pixels) * PANGO_SCALE);
    info->iSize = pixels;
    // The metrics are zeroed, left for their users to fill for the new size.
    info->tm = TextMetrics{};
  }
}

ARGB GlobalManager::GetTextColor(const std::u16string& name) {
  const auto& colors = Global().colors;
  auto it = colors.find(name);
  // An unknown name gives 0.
  return it == colors.end() ? 0 : it->second;
}

// Adding a name again replaces its color.
void GlobalManager::AddTextColor(const std::u16string& name, ARGB color) { Global().colors[name] = color; }

void GlobalManager::RemoveAllTextColors() { Global().colors.clear(); }

std::u16string GlobalManager::GetClassAttributes(const std::u16string& name) {
  const auto& classes = Global().classes;
  auto it = classes.find(name);
  // An unknown class name gives an empty string.
  return it == classes.end() ? std::u16string() : it->second;
}

void GlobalManager::AddClass(const std::u16string& name, const std::u16string& attributes) {
  Global().classes[name] = attributes;
}

void GlobalManager::RemoveAllClasss() { Global().classes.clear(); }

std::shared_ptr<ImageInfo> GlobalManager::GetImage(const std::u16string& path) {
  const std::u16string key = ImageKey(path);
  ImageCache& cache = Images();
  auto it = cache.find(key);
  if (it != cache.end()) {
    // A live entry is shared; an expired one falls through to a fresh load.
    if (std::shared_ptr<ImageInfo> alive = it->second.lock()) return alive;
  }
  std::unique_ptr<ImageInfo> loaded = LoadImageInfo(key);
  // A failed load returns nullptr and leaves any expired entry in place.
  if (!loaded) return nullptr;
  loaded->sImageFullPath = key;
  loaded->bCached = true;
  // With ReleaseImage as the deleter, the cache entry is erased when the last owner lets go.
  std::shared_ptr<ImageInfo> shared(loaded.release(), ReleaseImage);
  cache[key] = shared;
  return shared;
}

std::shared_ptr<ImageInfo> GlobalManager::GetCachedImage(const std::u16string& path) {
  const ImageCache& cache = Images();
  // Only looks up and never loads; an absent or expired entry gives nullptr.
  auto it = cache.find(NormalizeFilePath(path));
  return it == cache.end() ? nullptr : it->second.lock();
}

void GlobalManager::RemoveAllImages() { Images().clear(); }

}  // namespace ui
