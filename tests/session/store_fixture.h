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

namespace quelvo::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quelvo-session-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string str() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
