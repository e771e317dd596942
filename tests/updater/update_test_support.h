/*
 * Gives updater tests a fixture that swaps the outside world for controllable parts. Its
 * constructor clears the global preferences and update-check state, then points the check's hooks
 * at the fixture's own version string, directory tree and process runner. Tests change those
 * fields and drive tasks through await, which advances the fake clock and the main loop together.
 */
#pragma once
// Shared pieces of the updater's tests: fake time, in-memory preferences, update checks switched
// on, a fake installation tree and a way to wait for tasks that do real I/O.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/prefs/prefs.h"
#include "services/update_check/update_check.h"
#include "services/update_check/update_distribution.h"
#include "services/update_check/update_process_runner.h"
#include "support/slurp.h"

namespace quelvo::testing {

class TempTree {
 public:
  TempTree() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quelvo-update-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so pattern holds the real directory name
    // afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempTree() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which would end the process from a
    // destructor.
    std::filesystem::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }
  std::string file(const std::string& rel) const { return (path_ / rel).string(); }
  void write(const std::string& rel, const std::string& content = "") const {
    auto p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

 private:
  std::filesystem::path path_;
};

// Answers "rpm -q" with a fixed exit code and records every run.
class ScriptedRunner : public UpdateProcessRunner {
 public:
  int exitCode = 0;
  std::vector<std::vector<std::string>> runs;
  Task<UpdateProcessResult> run(std::string program, std::vector<std::string> args) override {
    // The program goes in front, so each record reads as a full command line.
    args.insert(args.begin(), program);
    runs.push_back(args);
    return readyTask(UpdateProcessResult{exitCode, ""});
  }
};

class UpdateTestBase : public ::testing::Test {
 protected:
  UpdateTestBase() {
    Prefs::resetForTest();
    UpdateCheck::resetForTest();
    auto& h = UpdateCheck::hooks();
    // The hooks read the fields when called, so a test may change them after construction.
    h.clientVersion = [this] { return readyTask(std::string(running)); };
    h.installProbe = [this] { return LinuxInstallProbe{root.str(), processor, runner}; };
    root.write("var/lib/dpkg/info/quelvovpn-desktop.list");
  }
  ~UpdateTestBase() override {
    UpdateCheck::resetForTest();
    UpdateDistribution::overrideForTest(std::nullopt);
    Prefs::resetForTest();
  }

  template <class T>
  T await(const Task<T>& task) {
    // EXPECT is used because ASSERT cannot return from a function with a value.
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "task did not finish";
    return task.get();
  }
  void await(const Task<void>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "task did not finish";
    task.get();
  }
  Prefs& prefs() { return *await(Prefs::instance()); }

  // Declared first, so it is destroyed after the other members here.
  ScopedFakeScheduler clock;
  TestModeSwitch::Force checksOn{updateCheckSwitch, true};
  TempTree root;
  std::string processor = "x86_64";
  std::string running = "1.4.0+120";
  std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
};

}  // namespace quelvo::testing
