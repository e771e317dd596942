/*
 * Gives the in-memory platform services their scripted behaviour. Calls typically record their
 * arguments or update public fields, then answer or throw according to what the test has set.
 * Window events and tray clicks go the other way, from the test to the registered listeners.
 * FakePlatform puts the services into one registry under their plug-in names and then makes that
 * registry current.
 */
#include "fake/fake_platform.h"

#include <stdexcept>

#include "channels/channel_names.h"
#include "channels/method_channel.h"

namespace quelvo::fake {

Task<std::optional<size_t>> FakeAlertDialogs::show(AlertRequest request) {
  shown.push_back(std::move(request));
  // A held dialog leaves the scripted answers untouched; they are consumed only by dialogs shown
  // while holdOpen is false.
  if (holdOpen) {
    open.emplace_back();
    return open.back().future();
  }
  std::optional<size_t> answer;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  return readyTask(answer);
}

// Counts the call even when it then throws. Availability is tested first, so an unavailable store
// does not use up scripted failures: with available false and failNext 1, the call throws
// kPlatformUnavailable and failNext stays 1.
void FakeSecureStorage::check() {
  ++calls;
  if (!available) throw PlatformException(kPlatformUnavailable, "no Secret Service");
  if (failNext > 0) {
    --failNext;
    throw PlatformException(kKeyringError, "scripted failure");
  }
}

Task<std::optional<std::string>> FakeSecureStorage::read(std::string key) {
  // Thrown inside the coroutine body, a failure goes to the task's promise instead of directly to
  // the caller.
  check();
  auto it = entries.find(key);
  co_return it == entries.end() ? std::optional<std::string>() : it->second;
}

Task<void> FakeSecureStorage::write(std::string key, std::string value) {
  check();
  entries[key] = std::move(value);
  co_return;
}

Task<void> FakeSecureStorage::remove(std::string key) {
  check();
  entries.erase(key);
  co_return;
}

// Bypasses check(), so asking neither raises calls nor consumes failNext.
Task<bool> FakeSecureStorage::isAvailable() { return readyTask(available); }

Task<void> FakeAudioRecorder::start(std::string path) {
  if (!available) throw PlatformException(kPlatformUnavailable, "no recorder");
  recordingPath = std::move(path);
  co_return;
}

Task<std::optional<std::string>> FakeAudioRecorder::stop() {
  auto path = std::move(recordingPath);
  // A moved-from optional still holds a value, so without this reset isRecording would stay true
  // after stop. A second stop returns nothing.
  recordingPath.reset();
  return readyTask(path);
}

std::optional<ScreenInfo> FakeScreenGeometry::primaryScreen() {
  if (all.empty()) return std::nullopt;
  for (const auto& s : all) {
    if (s.primary) return s;
  }
  // With no screen marked primary, the first one stands in.
  return all.front();
}

// Looks at failNext alone; the available flag does not make tray operations throw.
void FakeTray::check() {
  if (failNext > 0) {
    --failNext;
    throw PlatformException("tray_error", "scripted failure");
  }
}

Task<void> FakeTray::setIcon(std::string imagePath) {
  check();
  icon = std::move(imagePath);
  co_return;
}

Task<void> FakeTray::setContextMenu(std::vector<TrayMenuItem> items) {
  check();
  menu = std::move(items);
  ++menusSent;
  co_return;
}

Task<void> FakeTray::setTooltip(std::string text) {
  check();
  tooltip = std::move(text);
  co_return;
}

Task<void> FakeTray::destroy() {
  check();
  // Only the icon goes; the menu and tooltip keep their last values for inspection.
  icon.reset();
  co_return;
}

Subscription FakeTray::addMenuClickListener(std::function<void(const std::string&)> listener) {
  // The notifier's callbacks take no argument, so the clicked key travels through lastClick_,
  // which click() must set before notifying.
  return clicks_.addListener([this, listener = std::move(listener)] { listener(lastClick_); });
}

void FakeTray::click(const std::string& key) {
  lastClick_ = key;
  clicks_.notifyListeners();
}

Task<bool> FakeUrlLauncher::launch(std::string url) {
  return launchIn(std::move(url), UrlLaunchMode::platformDefault);
}

Task<bool> FakeUrlLauncher::launchIn(std::string url, UrlLaunchMode mode) {
  launched.push_back(std::move(url));
  // Recorded together with the URL and before any throw, so launched and modes stay index-aligned
  // even for failed launches.
  modes.push_back(mode);
  if (launchError) throw std::runtime_error(*launchError);
  const auto it = modeAnswers.find(mode);
  return readyTask(it != modeAnswers.end() ? it->second : answer);
}

Task<bool> FakeUrlLauncher::canLaunch(std::string url) {
  asked.push_back(std::move(url));
  if (canLaunchError) throw std::runtime_error(*canLaunchError);
  return readyTask(canOpen);
}

Subscription FakeWindowManager::addListener(std::function<void(WindowEvent)> listener) {
  // Ids are not reused, so ending an old subscription cannot remove a newer listener.
  const int id = next_++;
  listeners_[id] = std::move(listener);
  return Subscription([this, id] { listeners_.erase(id); });
}

void FakeWindowManager::emit(WindowEvent event) {
  // An unprevented close destroys the window at once and the listeners hear nothing of it. With
  // preventClose set, the event is delivered and the window state stays as it was.
  if (event == WindowEvent::close && !preventClose) {
    destroyed = true;
    visible = false;
    return;
  }
  // Iterating over a copy lets a listener subscribe or unsubscribe during the event. One removed
  // midway is still called for this event.
  auto listeners = listeners_;
  for (auto& [id, fn] : listeners) fn(event);
}

Task<bool> FakeFileOpener::open(std::string pathOrUri) {
  opened.push_back(std::move(pathOrUri));
  return readyTask(answer);
}

Task<ProcessResult> FakeProcessLauncher::run(ProcessRequest request) {
  runs.push_back(request);
  // An empty argv is treated like an unknown program, which also avoids reading argv[0] from an
  // empty vector. The request is already in runs by then.
  auto it = request.argv.empty() ? programs.end() : programs.find(request.argv[0]);
  if (it == programs.end()) throw PlatformException(kSpawnFailed, "no such program");
  co_return it->second(request);
}

FakePlatform::FakePlatform() {
  registry.registrarFor("alert_dialogs").provide<AlertDialogs>(alerts);
  registry.registrarFor("secure_storage").provide<SecureStorage>(keyring);
  registry.registrarFor("time_zone").provide<LocalTimeZone>(timeZone);
  registry.registrarFor("gtk_application");
  registry.registrarFor("audio_recorder").provide<AudioRecorder>(recorder);
  registry.registrarFor("screen_geometry").provide<ScreenGeometry>(screens);
  registry.registrarFor("tray").provide<TrayService>(tray);
  registry.registrarFor("url_launcher").provide<UrlLauncher>(urls);
  registry.registrarFor("window_manager").provide<WindowManager>(windows);
  registry.registrarFor("wireguard").provide<WireGuard>(wireguard);
  auto& desktop = registry.registrarFor("desktop_services");
  desktop.provide<Clipboard>(clipboard);
  desktop.provide<NetworkInterfaces>(interfaces);
  desktop.provide<FileOpener>(files);
  desktop.provide<ProcessLauncher>(processes);
  // Installed last, so the registry becomes current only once the services are in it.
  scope_ = std::make_unique<ScopedPluginRegistry>(registry);
}

// Members are destroyed in reverse order of declaration, so scope_ goes first, while the registry
// it refers to still exists.
FakePlatform::~FakePlatform() = default;

void FakePlatform::sendCommandLine(const std::vector<std::string>& arguments) {
  MethodChannel(messenger, kGtkApplicationChannel).send(kCommandLineMethod, toEncodable(arguments));
}

}  // namespace quelvo::fake
