#pragma once
// A preferences store over a temporary folder, on fake time, with a rename that tests can
// make fail, hang or watch.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/prefs/atomic_prefs_store.h"
#include "services/prefs/prefs_errors.h"
#include "services/prefs/prefs_files.h"
#include "temp_dir.h"

namespace quelvo::testing {

struct RenameControl {
  int failuresLeft = 0;  // the next renames fail (any target)
  bool failAlways = false;
  std::optional<Completer<void>> gate;  // while set, renames wait for it
  std::vector<std::string> targets;     // every rename that went through
  std::vector<MonoTime> mainAttempts;   // time of every attempt on the main file
  std::vector<mode_t> tempModes;        // mode of each temporary when it was renamed
  std::string mainFile;

  int mainWrites() const {
    int n = 0;
    for (const auto& t : targets) n += t == mainFile;
    return n;
  }
};

inline Task<void> controlledRename(RenameControl* c, std::string from, std::string to) {
  if (to == c->mainFile) c->mainAttempts.push_back(scheduler().now());
  if (c->gate) {
    auto gate = c->gate->future();
    co_await gate;
  }
  if (c->failAlways || c->failuresLeft > 0) {
    if (c->failuresLeft > 0) --c->failuresLeft;
    throw PrefsFileError("injected rename failure");
  }
  struct stat st {};
  if (lstat(from.c_str(), &st) == 0) c->tempModes.push_back(st.st_mode & 0777);
  prefs_files::renameFile(from, to);
  c->targets.push_back(to);
}

class PrefsStoreTest : public ::testing::Test {
 protected:
  PrefsStoreTest() { rename.mainFile = file(""); }

  AtomicPrefsStoreOptions options() {
    AtomicPrefsStoreOptions o;
    o.directory = [this]() -> std::optional<std::string> {
      ++directoryCalls;
      if (directoryFails || failingDirectoryCalls.count(directoryCalls)) {
        throw PrefsFileError("no data directory");
      }
      return dir.str();
    };
    o.rename = [this](std::string from, std::string to) {
      return controlledRename(&rename, std::move(from), std::move(to));
    };
    return o;
  }
  AtomicPrefsStore& store() {
    if (!store_) store_ = std::make_unique<AtomicPrefsStore>(options());
    return *store_;
  }
  void restartStore() { store_.reset(); }

  // A file of the store's family: "" is the main file, ".bak" its backup, ...
  std::string file(const std::string& suffix) const {
    return dir.file(std::string(prefs_files::kFileName) + suffix);
  }
  void put(const std::string& suffix, const std::string& content) {
    dir.write(std::string(prefs_files::kFileName) + suffix, content);
  }
  std::string text(const std::string& suffix) const { return readFile(file(suffix)); }
  bool has(const std::string& suffix) const { return prefs_files::exists(file(suffix)); }
  std::vector<std::string> namesWith(const std::string& infix) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const auto name = e.path().filename().string();
      if (name.find(infix) != std::string::npos) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  template <class T>
  T finish(const Task<T>& task) {
    clock.runUntilIdle();
    EXPECT_TRUE(task.done());
    if constexpr (!std::is_void_v<T>) return task.get();
  }

  ScopedFakeScheduler clock;
  TempDir dir;
  RenameControl rename;
  bool directoryFails = false;
  int directoryCalls = 0;
  std::set<int> failingDirectoryCalls;  // 1 is the first lookup

 private:
  std::unique_ptr<AtomicPrefsStore> store_;
};

}  // namespace quelvo::testing
