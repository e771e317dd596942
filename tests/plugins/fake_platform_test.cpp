/*
 * Builds one fake platform on a fake scheduler and checks that its services are found through
 * platformService. It then drives the scripted behaviours in turn: a keyring that fails on demand,
 * window events, a tray click and a command line sent over the GTK application channel. The steps
 * share that one platform object, so state set early, such as the unavailable keyring, lasts to
 * the end of the test.
 */
#include "fake/fake_platform.h"

#include <gtest/gtest.h>

#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {

// App code finds every fake through the registry, and the scripted behaviours reach it.
TEST(FakePlatform, ServesEveryInterfaceAndCarriesCommandLines) {
  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  EXPECT_EQ(platformService<SecureStorage>(), platform.keyring);
  EXPECT_EQ(platformService<WindowManager>(), platform.windows);
  for (bool found :
       {platformService<AlertDialogs>() != nullptr, platformService<LocalTimeZone>() != nullptr,
        platformService<AudioRecorder>() != nullptr, platformService<ScreenGeometry>() != nullptr,
        platformService<TrayService>() != nullptr, platformService<UrlLauncher>() != nullptr,
        platformService<WireGuard>() != nullptr, platformService<Clipboard>() != nullptr,
        platformService<NetworkInterfaces>() != nullptr, platformService<FileOpener>() != nullptr,
        platformService<ProcessLauncher>() != nullptr}) {
    EXPECT_TRUE(found);
  }

  // One failure is asked for and the read below uses it up, so the write and the read after it
  // succeed.
  platform.keyring->failNext = 1;
  auto failed = platform.keyring->read("k");  // fails as the real one does: on the wait
  EXPECT_THROW(failed.get(), PlatformException);
  platform.keyring->write("k", "v").get();
  EXPECT_EQ(platform.keyring->read("k").get(), "v");
  platform.keyring->available = false;
  EXPECT_FALSE(platform.keyring->isAvailable().get());

  std::vector<WindowEvent> events;
  auto sub = platform.windows->addListener([&](WindowEvent e) { events.push_back(e); });
  // With close prevented, the event still reaches the listener but the window is not marked
  // destroyed, the same split that the GTK window manager test checks on a real window.
  platform.windows->setPreventClose(true);
  platform.windows->emit(WindowEvent::close);
  EXPECT_FALSE(platform.windows->destroyed);
  EXPECT_EQ(events, std::vector<WindowEvent>{WindowEvent::close});

  std::string clicked;
  auto click = platform.tray->addMenuClickListener([&](const std::string& k) { clicked = k; });
  platform.tray->click("quit");
  EXPECT_EQ(clicked, "quit");

  std::vector<std::string> received;
  MethodChannel(platform.messenger, kGtkApplicationChannel)
      .setMethodCallHandler([&](const MethodCall& call) {
        // Arguments that are not a list of strings become an empty list, so a wrong payload shows
        // as a failed comparison below.
        received = stringsOf(call.arguments).value_or(std::vector<std::string>{});
        return readyTask(MethodResult::success());
      });
  platform.sendCommandLine({"quelvovpn://share/x"});
  // Runs whatever the send has scheduled before received is read.
  clock.runUntilIdle();
  EXPECT_EQ(received, std::vector<std::string>{"quelvovpn://share/x"});
}

}  // namespace
}  // namespace quelvo
