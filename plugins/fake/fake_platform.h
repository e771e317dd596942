#pragma once
// In-memory fakes of every platform service, and FakePlatform: a messenger and a plug-in registry
// holding all of them, installed as the current registry while it lives.
//
//   FakePlatform platform;
//   platform.keyring->entries["access_token"] = "t";
//   platform.keyring->failNext = 1;           // the next call throws "keyring_error"
//   platform.windows->emit(WindowEvent::close);
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channels/binary_messenger.h"
#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "platform/alert_dialogs.h"
#include "platform/audio_recorder.h"
#include "platform/launcher.h"
#include "platform/network_interfaces.h"
#include "platform/screen_geometry.h"
#include "platform/secure_storage.h"
#include "platform/time_zone.h"
#include "platform/tray.h"
#include "platform/url_launcher.h"
#include "platform/window_manager.h"
#include "platform/wireguard.h"

namespace quelvo::fake {

// Answers each dialog with the next scripted answer (dismissed when none is left); with
// `holdOpen` a dialog stays open until the test completes its entry in `open`.
class FakeAlertDialogs : public AlertDialogs {
 public:
  std::vector<AlertRequest> shown;
  std::deque<std::optional<size_t>> answers;
  bool holdOpen = false;
  std::vector<Completer<std::optional<size_t>>> open;
  Task<std::optional<size_t>> show(AlertRequest request) override;
};

class FakeSecureStorage : public SecureStorage {
 public:
  std::map<std::string, std::string> entries;
  bool available = true;  // false: every call throws "unavailable"
  int failNext = 0;       // this many next calls throw "keyring_error"
  int calls = 0;
  Task<std::optional<std::string>> read(std::string key) override;
  Task<void> write(std::string key, std::string value) override;
  Task<void> remove(std::string key) override;
  Task<bool> isAvailable() override;

 private:
  void check();
};

class FakeTimeZone : public LocalTimeZone {
 public:
  std::string zone = "UTC";
  std::string identifier() override { return zone; }
};

class FakeAudioRecorder : public AudioRecorder {
 public:
  bool available = false;
  std::optional<std::string> recordingPath;
  Task<bool> isAvailable() override { return readyTask(available); }
  Task<void> start(std::string path) override;
  Task<std::optional<std::string>> stop() override;
  Task<bool> isRecording() override { return readyTask(recordingPath.has_value()); }
};

class FakeScreenGeometry : public ScreenGeometry {
 public:
  std::vector<ScreenInfo> all{ScreenInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true}};
  std::vector<ScreenInfo> screens() override { return all; }
  std::optional<ScreenInfo> primaryScreen() override;
};

class FakeTray : public TrayService {
 public:
  bool available = true;
  std::optional<std::string> icon;  // the image shown, nothing while no icon exists
  std::vector<TrayMenuItem> menu;
  std::string tooltip;
  int menusSent = 0;
  int failNext = 0;  // this many next operations throw "tray_error"
  bool isAvailable() override { return available; }
  Task<void> setIcon(std::string imagePath) override;
  Task<void> setContextMenu(std::vector<TrayMenuItem> items) override;
  Task<void> setTooltip(std::string text) override;
  Task<void> destroy() override;
  Subscription addMenuClickListener(std::function<void(const std::string&)> listener) override;
  // Simulates a click on the item with that key.
  void click(const std::string& key);

 private:
  void check();
  ChangeNotifier clicks_;
  std::string lastClick_;
};

class FakeUrlLauncher : public UrlLauncher {
 public:
  std::vector<std::string> launched;
  std::vector<UrlLaunchMode> modes;  // of each launch, in order
  bool answer = true;
  // Answers of launchIn per mode (the others answer `answer`).
  std::map<UrlLaunchMode, bool> modeAnswers;
  std::optional<std::string> launchError;  // set: launchIn throws it (after recording the URL)
  bool canOpen = true;
  std::optional<std::string> canLaunchError;  // set: canLaunch throws it
  std::vector<std::string> asked;             // canLaunch's URLs
  Task<bool> launch(std::string url) override;
  Task<bool> launchIn(std::string url, UrlLaunchMode mode) override;
  Task<bool> canLaunch(std::string url) override;
};

class FakeWindowManager : public WindowManager {
 public:
  bool initialized = false, preventClose = false, visible = false, focused = false,
       minimized = false, skipTaskbar = false, destroyed = false;
  WindowSize windowSize{400, 720};
  WindowPosition windowPosition{0, 0};

  void ensureInitialized() override { initialized = true; }
  void setPreventClose(bool prevent) override { preventClose = prevent; }
  bool isPreventClose() override { return preventClose; }
  void show() override { visible = true; }
  void hide() override { visible = false; }
  bool isVisible() override { return visible; }
  void focus() override { focused = true; }
  bool isFocused() override { return focused; }
  void minimize() override { minimized = true; }
  void restore() override { minimized = false; }
  bool isMinimized() override { return minimized; }
  void setSkipTaskbar(bool skip) override { skipTaskbar = skip; }
  WindowSize size() override { return windowSize; }
  void setSize(WindowSize s) override { windowSize = s; }
  WindowPosition position() override { return windowPosition; }
  void setPosition(WindowPosition p) override { windowPosition = p; }
  void destroy() override { destroyed = true, visible = false; }
  Subscription addListener(std::function<void(WindowEvent)> listener) override;
  // Raises an event as the desktop would (a close request, a minimise, ...).
  void emit(WindowEvent event);

 private:
  std::map<int, std::function<void(WindowEvent)>> listeners_;
  int next_ = 0;
};

class FakeWireGuard : public WireGuard {
 public:
  std::optional<std::string> answer = "1.0.0";
  std::optional<std::string> version() override { return answer; }
};

class FakeClipboard : public Clipboard {
 public:
  std::optional<std::string> text;
  Task<std::optional<std::string>> readText() override { return readyTask(text); }
  bool refuseWrites = false;
  bool writeText(std::string t) override {
    if (refuseWrites) return false;
    text = std::move(t);
    return true;
  }
  std::optional<std::string> primary;
  Task<std::optional<std::string>> readPrimary() override { return readyTask(primary); }
  void writePrimary(std::string t) override { primary = std::move(t); }
};

class FakeNetworkInterfaces : public NetworkInterfaces {
 public:
  std::vector<NetworkInterface> interfaces{{"lo", {"127.0.0.1", "::1"}, true, true, false}};
  std::vector<NetworkInterface> list() override { return interfaces; }
};

class FakeFileOpener : public FileOpener {
 public:
  std::vector<std::string> opened;
  bool answer = true;
  Task<bool> open(std::string pathOrUri) override;
};

// Answers each run by the program name (argv[0]); an unknown program fails to start.
class FakeProcessLauncher : public ProcessLauncher {
 public:
  std::vector<ProcessRequest> runs;
  std::map<std::string, std::function<ProcessResult(const ProcessRequest&)>> programs;
  Task<ProcessResult> run(ProcessRequest request) override;
};

class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  InProcessMessenger messenger;
  PluginRegistry registry{messenger};

  std::shared_ptr<FakeAlertDialogs> alerts = std::make_shared<FakeAlertDialogs>();
  std::shared_ptr<FakeSecureStorage> keyring = std::make_shared<FakeSecureStorage>();
  std::shared_ptr<FakeTimeZone> timeZone = std::make_shared<FakeTimeZone>();
  std::shared_ptr<FakeAudioRecorder> recorder = std::make_shared<FakeAudioRecorder>();
  std::shared_ptr<FakeScreenGeometry> screens = std::make_shared<FakeScreenGeometry>();
  std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
  std::shared_ptr<FakeUrlLauncher> urls = std::make_shared<FakeUrlLauncher>();
  std::shared_ptr<FakeWindowManager> windows = std::make_shared<FakeWindowManager>();
  std::shared_ptr<FakeWireGuard> wireguard = std::make_shared<FakeWireGuard>();
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeNetworkInterfaces> interfaces = std::make_shared<FakeNetworkInterfaces>();
  std::shared_ptr<FakeFileOpener> files = std::make_shared<FakeFileOpener>();
  std::shared_ptr<FakeProcessLauncher> processes = std::make_shared<FakeProcessLauncher>();

  // Sends "command-line" on "gtk/application" as the runner does.
  void sendCommandLine(const std::vector<std::string>& arguments);

 private:
  std::unique_ptr<ScopedPluginRegistry> scope_;
};

}  // namespace quelvo::fake
