#include "project/Launcher/main_window_host.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/util/string_util.h"
#include "browser/browser_controls.h"
#include "browser/cef_manager.h"
#include "platform/image/image_decoder.h"
#include "platform/tray/sound_player.h"
#include "platform/tray/x11_tray_icon.h"
#include "platform/window/window_api.h"
#include "platform/x11/x11_backend.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/program_record.h"
#include "project/Launcher/windows/main_form/main_form.h"
#include "project/Launcher/windows/main_form/web_view_part.h"
#include "project/Launcher/windows/panels_part/main_panels_part.h"
#include "project/Launcher/windows/main_form/main_pages_part.h"
#include "project/Launcher/windows/main_form/tray_menu_part.h"
#include "project/Launcher/windows/setting_form/setting_form_part.h"
#include "skin/embedded_resources.h"

namespace {

std::unique_ptr<platform::x11::X11Backend> g_backend;
platform::HWND g_window = nullptr;

platform::HWND AsHwnd(WindowHandle handle) { return reinterpret_cast<platform::HWND>(handle); }

platform::SoundPlayer& BalloonSound() {
  static platform::SoundPlayer player;
  return player;
}

// The class half of every window's WM_CLASS: the program's name, the one
// its autostart entry carries, which the desktop matches the windows by.
constexpr char kApplicationClass[] = "VDLLauncher";

// The application icon carried in the program, with straight colours (what
// the window manager and the tray take); nothing when it does not decode.
const std::optional<platform::DecodedImage>& AppIcon() {
  static const std::optional<platform::DecodedImage> image = [] {
    const auto icon = skin::EmbeddedAppIcon();
    platform::ImageDecodeLimits limits;
    limits.straight_alpha = true;
    std::optional<platform::DecodedImage> decoded = platform::DecodeImage(
        std::string_view(reinterpret_cast<const char*>(icon.data()), icon.size()), limits);
    if (decoded && decoded->frames.empty()) decoded.reset();
    return decoded;
  }();
  return image;
}

void SetAppIcon(MainForm::Environment& environment) {
  const auto& image = AppIcon();
  if (!image) return;
  environment.iconPixels = image->frames.front();
  environment.iconWidth = image->width;
  environment.iconHeight = image->height;
}

// Every window of the launcher carries the program's name and icon, so the
// task bar and the window switcher show them.
platform::x11::X11Backend::Options BackendOptions() {
  platform::x11::X11Backend::Options options;
  // Translucent parts show the desktop beneath on a desktop without a
  // compositing manager, not black.
  options.cut_without_compositor = true;
  options.application_class = kApplicationClass;
  if (const auto& image = AppIcon()) {
    options.application_icons.push_back({image->width, image->height, image->frames.front()});
  }
  return options;
}

}  // namespace

void MainWindowHost::InstallWindowHooks(LauncherStore& store) {
  WindowHooks hooks;
  hooks.sendMessage = [](WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
    platform::SendMessage(AsHwnd(window), message, wParam, lParam);
  };
  hooks.setSelfProperty = [](WindowHandle window, const std::u16string& name) {
    platform::SetProp(AsHwnd(window), name, window);
  };
  hooks.removeProperty = [](WindowHandle window, const std::u16string& name) {
    platform::RemoveProp(AsHwnd(window), name);
  };
  store.relay().SetWindowHooks(std::move(hooks));
}

bool MainWindowHost::OpenDisplay() {
  if (g_backend) return true;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  g_backend = platform::x11::X11Backend::Open(BackendOptions());
  if (!g_backend) return false;
  platform::InstallWindowBackend(g_backend.get());
  return true;
}

void MainWindowHost::CloseDisplay() {
  if (!g_backend) return;
  platform::InstallWindowBackend(nullptr);
  g_backend.reset();
}

bool MainWindowHost::Create(LauncherStore& store) {
  if (!OpenDisplay()) return false;
  StartBrowserEngine(store);
  MainForm::Environment environment;
  environment.makeTrayIcon = []() -> std::unique_ptr<platform::TrayIcon> {
    return platform::x11::X11TrayIcon::Open();
  };
  SetAppIcon(environment);
  environment.sound = &BalloonSound();
  environment.record = [](const std::string& line) { ProgramRecord::Get().Line(line); };
  // The engine is spawned once the window's first frame is on the screen.
  environment.firstFrame = [] { jov_comp::CefManager::GetInstance()->ReleaseStart(); };
  // The window deletes itself with its native window.
  auto* form = new MainForm(store, std::move(environment));
  form->AddPart(std::make_unique<WebViewPart>(store));
  form->AddPart(std::make_unique<MainPanelsPart>());
  form->AddPart(std::make_unique<TrayMenuPart>());
  form->AddPart(std::make_unique<MainPagesPart>());
  form->AddPart(std::make_unique<SettingFormPart>());
  std::weak_ptr<kbase::WeakFlag> alive = form->GetWeakFlag();
  if (!form->CreateAndShow()) {
    // A window that was made and failed to build deleted itself.
    if (!alive.expired()) delete form;
    jov_comp::CefManager::GetInstance()->ReleaseStart();
    return false;
  }
  g_window = form->GetHWND();
  return true;
}

void MainWindowHost::PaintFirstFrame() {
  if (g_window) platform::UpdateWindow(g_window);
}

void MainWindowHost::Shutdown() {
  if (g_window && platform::IsWindow(g_window)) platform::DestroyWindow(g_window);
  g_window = nullptr;
  jov_comp::CefManager::GetInstance()->Shutdown();
}

void MainWindowHost::StartBrowserEngine(LauncherStore& store) {
  // The web views need the engine; without it the layout's browser tags
  // become placeholders and the window works the same.
  jov_comp::CefManager* engine = jov_comp::CefManager::GetInstance();
  // $LAUNCHER_BROWSER_ENGINE names the engine's program in place of the
  // system's; a path with no program there runs the launcher as on a
  // machine without the engine (the tests whose windows show no page).
  if (const char* path = std::getenv("LAUNCHER_BROWSER_ENGINE"); path && *path) engine->SetEnginePath(path);
  if (engine->SetupEngineEnvironment()) {
    // Developer tools, for a fixed activity page: the protocol on a loopback
    // port the system picks. Otherwise the engine listens on no port.
    engine->SetDevToolsEnabled(!store.channel.gateConfig.ActivityURL.empty());
    std::string folder = kbase::UTF16ToUTF8(store.ProgramFolder());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // The engine starts beside the window: the window is made, painted and
    // shown first, the engine is spawned once that first frame is on the
    // screen (its start takes several cores for a second or more), and the
    // web views join once it has answered. A slow or hung engine never holds
    // the window back.
    engine->HoldStart();
    engine->StartInBackground(folder + "cef_temp", [](bool started) {
      ProgramRecord::Get().Line(started ? "browser_engine_ready" : "browser_engine_failed");
    });
  }
  jov_comp::RegisterBrowserControls();
}
