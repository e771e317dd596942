/*
 * Gives each test fake time, a fake platform and a temporary folder, and clears the stores' static
 * state before and after it. Tests start a task and pass it to result, finish or failureOf, which
 * run the scheduler until idle before they read the outcome.
 */
#pragma once
// Fake time, a fake keyring, temporary cache and support folders, and fresh premium stores.
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>

#include "fake/fake_platform.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_vpn/kestrix/kestrix_api_seams.h"
#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "services/my_vpn/kestrix/kestrix_identity_store.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/stores/engine_files.h"
#include "support/temp_dir.h"

namespace quelvo::testing {

class KestrixTest : public ::testing::Test {
 protected:
  KestrixTest() {
    reset();
    KestrixProfileCache::setCacheDirForTest(
        [path = dir.file("cache")] { return std::optional<std::string>(path); });
    setEngineSupportDirForTest(
        [path = dir.file("support")] { return std::optional<std::string>(path); });
  }
  ~KestrixTest() override {
    // Pending work runs before the reset, while the clock, platform and folder still exist, so it
    // cannot touch them later.
    clock.runUntilIdle();
    reset();
    KestrixProfileCache::setCacheDirForTest({});
    setEngineSupportDirForTest({});
  }

  template <class T>
  T result(Task<T> task) {
    clock.runUntilIdle();
    // Not ASSERT, which needs a function returning void, as finish does.
    EXPECT_TRUE(task.done());
    return task.get();
  }
  void finish(Task<void> task) {
    clock.runUntilIdle();
    ASSERT_TRUE(task.done());
    task.get();
  }
  // The failure's text, or "no failure".
  template <class T>
  std::string failureOf(Task<T> task) {
    clock.runUntilIdle();
    EXPECT_TRUE(task.done());
    try {
      task.get();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  }

  std::map<std::string, std::string>& keyring() { return platform.keyring->entries; }

  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  TempDir dir;

 private:
  // Needed because these stores are static and would carry state into the next test.
  static void reset() {
    KestrixIdentityStore::resetForTest();
    KestrixProfileCache::resetForTest();
    KestrixCanary::resetForTest();
    kestrixApiSeams() = {};
  }
};

}  // namespace quelvo::testing
