// The desktop saver of generated files: the chosen file gets the bytes, private, replacing what was
// there; a dismissed dialog is "cancelled"; bad arguments and a failed write are errors.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "desktop/artifact_saver_plugin.h"
#include "fake/fake_platform.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {

// Registers the saver on a fake platform with a file chooser that answers with `chosen`, then
// calls it over the app's method channel. A test sets `chosen`, calls `save()`, and then checks
// the answer, the file on disk and the names gathered in `suggestions`. The saver runs as a
// coroutine, so `settled()` drives the microtask queue and the fake clock until its answer is
// there. The folder made in SetUp holds what the tests write and is deleted in TearDown.
class ArtifactSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("artifact-saver-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    folder = dir;
    g_free(dir);
    desktop::registerArtifactSaver(platform.registry.registrarFor("artifact_saver"),
                                   [this](const std::string& suggested) {
                                     // The chooser reads `chosen` when it is called, not when it
                                     // is registered, so a test can change it between two saves.
                                     suggestions.push_back(suggested);
                                     return readyTask(chosen);
                                   });
  }
  void TearDown() override {
    std::string command = "rm -rf '" + folder + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  MethodResult save(const std::string& name, const std::string& text,
                    const std::string& method = "saveArtifact") {
    EncodableMap args;
    args[EncodableValue("fileName")] = EncodableValue(name);
    args[EncodableValue("mediaType")] = EncodableValue("application/json");
    args[EncodableValue("bytes")] = EncodableValue(std::vector<uint8_t>(text.begin(), text.end()));
    return settled(MethodChannel(platform.messenger, appChannel("artifact_export"))
                       .invoke(method, EncodableValue(std::move(args))));
  }
  // The answer once the saver's coroutine (which resumes from the microtask queue) has ended.
  MethodResult settled(Task<MethodResult> answer) {
    // Work in one queue may post to the other, so both are drained in turn. The bound of 100
    // rounds keeps an answer that never comes from looping forever.
    for (int i = 0; i < 100 && !answer.done(); ++i) {
      drainMicrotasks();
      clock.runUntilIdle();
    }
    return answer.get();
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  std::string folder;
  std::optional<std::string> chosen;
  std::vector<std::string> suggestions;
};

TEST_F(ArtifactSaverTest, TheChosenFileGetsTheBytesReadableByTheUserOnly) {
  chosen = folder + "/history.json";
  {
    // The old text has 45 characters and the new one 12, so a write that did not truncate would
    // leave a tail and fail the comparison below.
    std::ofstream old(*chosen);
    old << "an older, longer export that must go entirely";
  }
  // Starts the old file readable by everyone, so the 0600 found later must come from the save and
  // not from the file's former mode.
  chmod(chosen->c_str(), 0644);
  const MethodResult answer = save("Oskel-history.json", "{\"schema\":1}");
  ASSERT_TRUE(answer.isSuccess()) << answer.error().message;
  EXPECT_EQ(*answer.value().asString(), "completed");
  EXPECT_EQ(suggestions, std::vector<std::string>{"Oskel-history.json"});
  EXPECT_EQ(read(*chosen), "{\"schema\":1}");
  struct stat info {};
  ASSERT_EQ(stat(chosen->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ArtifactSaverTest, DismissedBadOrUnwritableCallsAnswerWithoutWriting) {
  chosen.reset();
  const MethodResult dismissed = save("Oskel-history.json", "{}");
  ASSERT_TRUE(dismissed.isSuccess());
  EXPECT_EQ(*dismissed.value().asString(), "cancelled");

  // Only the last part of a name with folders is suggested.
  chosen = folder + "/missing-folder/x.json";
  // The parent folder does not exist, so the write fails after the chooser has answered; the
  // suggestion is recorded all the same.
  const MethodResult unwritable = save("../../etc/passwd", "{}");
  EXPECT_TRUE(unwritable.isError());
  EXPECT_EQ(suggestions.back(), "passwd");

  EXPECT_TRUE(save("x.json", "{}", "deleteArtifact").isNotImplemented());
  // Goes past `save()`, which fills in every argument, to send an empty map.
  const MethodResult noBytes =
      settled(MethodChannel(platform.messenger, appChannel("artifact_export"))
                  .invoke("saveArtifact", EncodableValue(EncodableMap{})));
  EXPECT_TRUE(noBytes.isError());
}

}  // namespace
}  // namespace quelvo
