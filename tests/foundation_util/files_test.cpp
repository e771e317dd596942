/*
 * Exercises file helpers against a real temporary directory: atomic replacement, capped reads,
 * link resolution, and the lookup of per-user directories. Most tests work through a fixture that
 * makes a fresh directory and deletes it afterwards. Failures of the helpers come back as values
 * carrying an errno code, so the tests compare codes and do not catch exceptions. Some tests
 * change process-wide state, namely the umask, environment variables and a fault hook, and must
 * restore it before they end.
 */
#include "foundation/files.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/app_id.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

// lstat looks at a link itself and not at its target; the mask drops the file type and keeps the
// permission bits.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A failed read is recorded as a test failure and gives an empty string, so the caller's
// comparison can still run.
std::string slurp(const std::string& path) {
  auto r = readFile(path);
  EXPECT_TRUE(r.ok()) << path << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : std::string();
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified, so sort to make comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The template's X characters are replaced to give a unique directory. The returned string is
    // owned by the caller, hence the copy and g_free.
    gchar* made = g_dir_make_tmp("quelvo-files-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    g_free(made);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(std::string_view name) const { return joinPath(dir_, name); }

  std::string dir_;
};

TEST_F(FilesTest, ReplacesAtomicallyWithThePrivateModeFromTheFirstByte) {
  const std::string target = path("prefs.json");
  ASSERT_TRUE(atomicReplace(target, "old"));
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);  // the new file gets its own mode, not the old one's

  const mode_t oldUmask = ::umask(0);  // even a permissive umask must not widen the mode
  bool hookRan = false;
  AtomicWriteOptions options;
  // Runs when the temporary is complete but the target is still the old file, the one moment at
  // which both can be inspected.
  options.beforeRename = [&](const std::string& temp) -> Status {
    hookRan = true;
    // A rename is atomic only within one file system, so the temporary has to sit beside its
    // target.
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir_));
    EXPECT_EQ(modeOf(temp), 0600u);
    EXPECT_EQ(slurp(temp), "new contents");  // written in full before the rename
    EXPECT_EQ(slurp(target), "old");
    return {};
  };
  // Keep the result and check it only once the umask is back: a failing ASSERT returns from the
  // test at once, and the umask belongs to the whole process.
  const Status status = atomicReplace(target, "new contents", options);
  ::umask(oldUmask);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_TRUE(hookRan);
  EXPECT_EQ(slurp(target), "new contents");
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"prefs.json"});  // no temporary left behind
}

TEST_F(FilesTest, AFailureBeforeTheRenameLeavesTheOldFileAndNoTemporary) {
  const std::string target = path("prefs.json");
  ASSERT_TRUE(atomicReplace(target, "old"));

  AtomicWriteOptions options;
  // An error from the hook stands in for a disk failure just before the rename; its code must
  // reach the caller unchanged.
  options.beforeRename = [](const std::string&) -> Status { return Error{EIO, "disk gone"}; };
  const Status status = atomicReplace(target, "new", options);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, EIO);
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"prefs.json"});

  // The same through the process-wide seam that code without options is tested with.
  {
    // The fault applies only while this object lives, so the same call after the block succeeds.
    AtomicReplaceFaultScope fault([](const std::string&) -> Status {
      return Error{ENOSPC, "full"};
    });
    EXPECT_EQ(atomicReplace(target, "new").error().code, ENOSPC);
  }
  EXPECT_EQ(slurp(target), "old");
  EXPECT_TRUE(atomicReplace(target, "new"));
  EXPECT_EQ(slurp(target), "new");
}

TEST_F(FilesTest, RefusesATemporaryPathThatExistsOrIsALink) {
  const std::string target = path("data.json");
  ASSERT_TRUE(atomicReplace(target, "old"));
  const std::string victim = path("victim");
  ASSERT_TRUE(atomicReplace(victim, "keep me"));

  // Someone planted a link at the temporary name: the write must not follow it nor delete it.
  const std::string temp = path("data.json.tmp");
  ASSERT_EQ(::symlink(victim.c_str(), temp.c_str()), 0);
  AtomicWriteOptions options;
  // A fixed name takes the place of the generated one, so the test can occupy it beforehand.
  options.tempPath = temp;
  EXPECT_FALSE(atomicReplace(target, "new", options));
  EXPECT_EQ(slurp(victim), "keep me");
  EXPECT_EQ(slurp(target), "old");
  EXPECT_TRUE(fs::is_symlink(temp));
}

TEST_F(FilesTest, DefaultTemporaryNamesCarryPidTimeAndCounter) {
  const std::string target = path("p.json");
  std::vector<std::string> temps;
  AtomicWriteOptions options;
  options.beforeRename = [&](const std::string& temp) -> Status {
    temps.push_back(temp);
    return {};
  };
  ASSERT_TRUE(atomicReplace(target, "1", options));
  ASSERT_TRUE(atomicReplace(target, "2", options));
  ASSERT_EQ(temps.size(), 2u);
  EXPECT_NE(temps[0], temps[1]);
  // For process 1234 a name starts with p.json.1234- and ends in .tmp. The process number keeps
  // two running programs apart, and the rest must tell two writes of one process apart.
  const std::string prefix = target + "." + std::to_string(::getpid()) + "-";
  for (const auto& temp : temps) {
    EXPECT_EQ(temp.rfind(prefix, 0), 0u) << temp;
    EXPECT_TRUE(temp.size() > 4 && temp.substr(temp.size() - 4) == ".tmp") << temp;
  }
}

TEST_F(FilesTest, CreatesMissingPrivateDirectoriesAndReportsErrorsAsValues) {
  const std::string nested = path("a/b/c.json");
  ASSERT_TRUE(atomicReplace(nested, "x"));
  // Both missing levels are made private, not just the last one.
  EXPECT_EQ(modeOf(path("a")), 0700u);
  EXPECT_EQ(modeOf(path("a/b")), 0700u);

  ASSERT_TRUE(ensureDir(path("a/b")));  // existing: fine, left as it is
  ASSERT_TRUE(atomicReplace(path("plain"), "x"));
  const Status underFile = ensureDir(path("plain/sub"));
  ASSERT_FALSE(underFile);
  // A parent that is a plain file cannot hold a directory, and the message must name the path so
  // that the user can find it.
  EXPECT_EQ(underFile.error().code, ENOTDIR);
  EXPECT_NE(underFile.error().message.find("plain"), std::string::npos);

  const Status noDir = atomicReplace(path("plain/x.json"), "x", {.createDirectory = false});
  EXPECT_FALSE(noDir);
}

TEST_F(FilesTest, ReadFileCapsTheSizeAndNamesMissingFiles) {
  const std::string file = path("f");
  ASSERT_TRUE(atomicReplace(file, std::string(100, 'x')));
  // The cap is inclusive: 100 bytes pass a limit of 100 and fail one of 99.
  EXPECT_EQ(readFile(file, 100)->size(), 100u);
  EXPECT_EQ(readFile(file, 99).error().code, EFBIG);
  EXPECT_EQ(readFile(path("missing")).error().code, ENOENT);
  ASSERT_TRUE(atomicReplace(path("empty"), ""));
  // An empty file is a successful read of nothing, not an error.
  EXPECT_EQ(*readFile(path("empty")), "");
}

TEST_F(FilesTest, ResolvesLinkChains) {
  ASSERT_TRUE(atomicReplace(path("real/prefs.json"), "x"));
  // This link is relative and counts from the directory holding it, while the next one is
  // absolute, so the chain needs both kinds resolved.
  ASSERT_EQ(::symlink("real/prefs.json", path("hop").c_str()), 0);
  ASSERT_EQ(::symlink(path("hop").c_str(), path("prefs.json").c_str()), 0);
  EXPECT_EQ(*resolveLink(path("prefs.json")), path("real/prefs.json"));
  EXPECT_EQ(*resolveLink(path("real/prefs.json")), path("real/prefs.json"));
  // A path that does not exist is returned as given, so a file yet to be created can go through
  // the same call.
  EXPECT_EQ(*resolveLink(path("absent")), path("absent"));
  // A link to itself would never end, so it must be reported as ELOOP.
  ASSERT_EQ(::symlink("loop", path("loop").c_str()), 0);
  EXPECT_EQ(resolveLink(path("loop")).error().code, ELOOP);
}

TEST_F(FilesTest, ApplicationSupportDirectory) {
  const std::string data = path("share");
  // Neither exists: the id's directory is created, private.
  EXPECT_EQ(*appSupportDirIn(data, "quelvo_desktop"), joinPath(data, kAppId));
  EXPECT_EQ(modeOf(joinPath(data, kAppId)), 0700u);

  // Only the executable's directory of an older install exists: it is used.
  const std::string other = path("share2");
  ASSERT_TRUE(ensureDir(joinPath(other, "quelvo_desktop")));
  EXPECT_EQ(*appSupportDirIn(other, "quelvo_desktop"), joinPath(other, "quelvo_desktop"));
  // Both exist: the id wins.
  ASSERT_TRUE(ensureDir(joinPath(other, kAppId)));
  EXPECT_EQ(*appSupportDirIn(other, "quelvo_desktop"), joinPath(other, kAppId));
}

TEST_F(FilesTest, BaseDirectoriesFollowXdgVariables) {
  struct Env {
    const char* name;
    // Empty means the variable was not set at all, which is restored by unsetting it and not by
    // storing an empty string.
    std::optional<std::string> saved;
  };
  Env env[] = {
      {"XDG_DATA_HOME", {}}, {"XDG_CONFIG_HOME", {}}, {"XDG_CACHE_HOME", {}}, {"HOME", {}}};
  for (auto& e : env) {
    if (const char* v = std::getenv(e.name)) e.saved = v;
  }
  ::setenv("HOME", dir_.c_str(), 1);
  ::setenv("XDG_DATA_HOME", path("data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(*userDataDir(), path("data"));
  // The XDG rules accept only absolute paths, so the relative value is ignored and the default
  // under HOME is used.
  EXPECT_EQ(*userConfigDir(), path(".config"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(*userDataDir(), path(".local/share"));
  // Only the parent is compared, because the last part depends on which application directory is
  // chosen.
  EXPECT_EQ(appSupportDir()->rfind(path(".local/share/"), 0), 0u);
  ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);
  EXPECT_EQ(*appCacheDir(), joinPath(path(".cache"), kAppId));
  ::setenv("XDG_CACHE_HOME", path("cache").c_str(), 1);
  EXPECT_EQ(*appCacheDir(), joinPath(path("cache"), kAppId));
  // The cache directory did not exist before, so this also shows that it is created, and created
  // private.
  EXPECT_EQ(modeOf(joinPath(path("cache"), kAppId)), 0700u);
  for (auto& e : env) {
    if (e.saved)
      ::setenv(e.name, e.saved->c_str(), 1);
    else
      ::unsetenv(e.name);
  }
}

// Slashes on both sides of the joint collapse into one, the root keeps its own, and an empty
// directory adds none, so a relative name stays relative.
TEST(JoinPath, OneSeparator) {
  EXPECT_EQ(joinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(joinPath("/", "b"), "/b");
  EXPECT_EQ(joinPath("", "b"), "b");
  EXPECT_EQ(joinPath("a", "b/c"), "a/b/c");
}

}  // namespace
}  // namespace quelvo
