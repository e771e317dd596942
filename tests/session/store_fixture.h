#pragma once
// A session store over a fake keyring and a private temporary folder, on fake time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fake_keyring.h"
#include "foundation/scheduler.h"
#include "services/my_api/session_store.h"
#include "support/slurp.h"
#include "support/temp_dir.h"

namespace quelvo::testing {

inline int fileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : keyring(std::make_shared<FakeKeyring>()) {}

  std::shared_ptr<SessionStore> makeStore() {
    SessionStore::Options o;
    o.storage = keyring;
    o.directory = [this]() -> std::optional<std::string> {
      if (!haveDirectory) return std::nullopt;
      return dir.str();
    };
    return std::make_shared<SessionStore>(std::move(o));
  }
  std::string sessionFile() const { return dir.file(kSessionFileName); }

  // Runs every ready continuation (the fake keyring answers at once).
  template <class T>
  T run(const Task<T>& task) {
    clock.runUntilIdle();
    EXPECT_TRUE(task.done());
    if constexpr (std::is_void_v<T>) {
      task.get();
    } else {
      return T(task.get());
    }
  }

  ScopedFakeScheduler clock;
  TempDir dir;
  bool haveDirectory = true;
  std::shared_ptr<FakeKeyring> keyring;
};

}  // namespace quelvo::testing
