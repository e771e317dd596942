/*
 * Checks how an installation describes itself: build number, client details, channel names, and
 * the hashed device and machine identifiers. The sources of the identifiers are passed in as
 * callbacks or file paths, so the tests can make them slow, failing, empty or differently cased.
 * Asynchronous results need the fake clock to run before they are read.
 */
#include "features/nopay/identity/nopay_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/scheduler.h"

namespace quelvo {
namespace {

// The build is the text after the plus sign, taken only when all of it is digits; "5a" gives 0
// rather than 5.
TEST(NopayClientInfo, ParseBuild) {
  struct Case {
    const char* version;
    int64_t build;
  } cases[] = {{"1.2+57", 57}, {"1.2+x", 0},  {"1.2", 0},
               {"1.2+", 0},    {"1.2+5a", 0}, {"3.0.1+1024", 1024}};
  for (const auto& c : cases)
    EXPECT_EQ(NopayClientInfo::parseBuild(c.version), c.build) << c.version;
}

TEST(NopayClientInfo, CurrentIsTheDesktopsAndClipsTheOsVersion) {
  ScopedFakeScheduler clock;
  Task<NopayClientInfo> building = NopayClientInfo::current("en");
  clock.runUntilIdle();
  ASSERT_TRUE(building.done());
  const NopayClientInfo info = building.get();
  EXPECT_EQ(info.platform, "linux");
  EXPECT_EQ(info.install, "unknown");
  EXPECT_EQ(info.lang, "en");
  EXPECT_LE(info.osVersion.size(), 32u);
  ASSERT_TRUE(info.storeHeaders);
}

TEST(NopayClientInfo, InstallChannelsGoByTheTrialsNames) {
  struct Case {
    InstallChannel channel;
    const char* wire;
  } cases[] = {{InstallChannel::appStore, "appstore"}, {InstallChannel::testflight, "testflight"},
               {InstallChannel::developerId, "dmg"},   {InstallChannel::play, "play"},
               {InstallChannel::sideload, "apk"},      {InstallChannel::unknown, "unknown"}};
  for (const auto& c : cases) EXPECT_EQ(NopayClientInfo::installWire(c.channel), c.wire) << c.wire;
}

// The key must not depend on how the id is cased, or one device would count as two. The result is
// 64 lowercase hex digits.
TEST(NopayInstallKey, OneDeviceKeyForEitherCase) {
  const std::string lower = NopayInstallKey::deviceKeyOf("0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(lower, NopayInstallKey::deviceKeyOf("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  EXPECT_EQ(lower.size(), 64u);
  EXPECT_EQ(lower.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The second call arrives while the first is still asleep and joins it, so the source is asked
// once and both callers get the same exception. The failure is not remembered: the third call asks
// again.
TEST(NopayInstallKey, CallersShareOneResolutionAndAFailureIsRetried) {
  ScopedFakeScheduler clock;
  int asked = 0;
  bool fail = true;
  // This lambda is a coroutine that reads its captures after the sleep, so asked and fail must
  // outlive every pending resolution.
  NopayInstallKey key([&]() -> Task<std::string> {
    ++asked;
    Task<void> waiting = sleep(std::chrono::milliseconds(10));
    co_await waiting;
    if (fail) throw std::runtime_error("prefs unavailable");
    co_return "0f8fad5b-d9cb-469f-a165-70867728950e";
  });
  Task<NopayDeviceIdentity> first = key.identity();
  Task<NopayDeviceIdentity> second = key.identity();
  clock.advance(std::chrono::milliseconds(10));
  EXPECT_EQ(asked, 1);
  EXPECT_THROW(first.get(), std::runtime_error);
  EXPECT_THROW(second.get(), std::runtime_error);
  fail = false;
  Task<NopayDeviceIdentity> third = key.identity();
  clock.advance(std::chrono::milliseconds(10));
  EXPECT_EQ(asked, 2);
  const NopayDeviceIdentity id = third.get();
  EXPECT_EQ(id.deviceId, "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(id.deviceKey, NopayInstallKey::deviceKeyOf(id.deviceId));
  EXPECT_EQ(nopayKeyKindWire(id.keyKind), "analytics_device");
}

// The length is checked after trimming: "1234567" with its newline has eight characters but only
// seven that count. Case is folded before hashing, and a source that throws gives no id instead of
// passing the exception on.
TEST(NopayMachineId, NeedsEightCharactersAndIgnoresCase) {
  const auto of = [](std::optional<std::string> text) {
    return NopayMachineId::current([text] { return text; });
  };
  EXPECT_EQ(of("1234567\n"), std::nullopt);
  EXPECT_EQ(of(std::nullopt), std::nullopt);
  const auto digest = of("  ABCDEF12\n");
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->size(), 64u);
  EXPECT_EQ(digest, of("abcdef12"));
  EXPECT_EQ(digest, NopayMachineId::hashOf("abcdef12"));
  EXPECT_NE(digest, of("abcdef13"));
  EXPECT_EQ(NopayMachineId::current(
                []() -> std::optional<std::string> { throw std::runtime_error("unreadable"); }),
            std::nullopt);
}

TEST(NopayMachineId, ReadsTheFirstFileThatExists) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nopay-machine-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string etc = (dir / "etc-machine-id").string();
  const std::string dbus = (dir / "dbus-machine-id").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // read below.
  std::ofstream(dbus) << "from-dbus-file\n";
  EXPECT_EQ(NopayMachineId::_read({etc, dbus}), "from-dbus-file\n");
  // Once both files exist the earlier path wins. The text comes back untrimmed, newline included.
  std::ofstream(etc) << "from-etc-file\n";
  EXPECT_EQ(NopayMachineId::_read({etc, dbus}), "from-etc-file\n");
  EXPECT_EQ(NopayMachineId::_read({(dir / "none").string()}), std::nullopt);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quelvo
