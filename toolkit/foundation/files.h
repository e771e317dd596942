#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace quelvo {

constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateDirMode = 0700;
// Largest file readFile takes unless told otherwise.
constexpr size_t kDefaultReadCap = size_t{16} << 20;

struct AtomicWriteOptions {
  // Mode of the new file from its first byte (not widened by the umask, not narrowed later).
  mode_t mode = kPrivateFileMode;
  // Create the target's missing directories (private) first.
  bool createDirectory = true;
  // Temporary path; empty: the target's path + "." pid "-" wall-clock microseconds "-" counter
  // ".tmp".
  std::string tempPath;
  // Fault seam: runs after the temporary file is written and flushed, before the rename. A failure
  // it answers aborts the write as a real one would (the temporary is deleted, the target
  // untouched).
  std::function<Status(const std::string& tempPath)> beforeRename;
};

// Replaces `path` with `data` so that a reader (or a crash) sees the old file or the new one, never
// a mixture: the data goes to a new temporary file in the same directory (O_EXCL, O_NOFOLLOW), is
// flushed to disk, renamed over the target, and the directory is flushed. On failure the temporary
// is removed and the old file is left as it was. The rename replaces a symbolic link itself; use
// resolveLink first to replace its target.
Status atomicReplace(const std::string& path, std::string_view data,
                     const AtomicWriteOptions& options = {});

// Process-wide fault seam for code that writes through atomicReplace without exposing its options:
// while it lives, `hook` runs before every rename (after the options' own hook).
class AtomicReplaceFaultScope {
 public:
  explicit AtomicReplaceFaultScope(std::function<Status(const std::string& tempPath)> hook);
  ~AtomicReplaceFaultScope();
  AtomicReplaceFaultScope(const AtomicReplaceFaultScope&) = delete;
  AtomicReplaceFaultScope& operator=(const AtomicReplaceFaultScope&) = delete;

 private:
  std::function<Status(const std::string&)> previous_;
};

// All bytes of a file; fails with EFBIG beyond `maxBytes`, with ENOENT when it does not exist.
Result<std::string> readFile(const std::string& path, size_t maxBytes = kDefaultReadCap);

// Creates the directory and its missing parents with `mode`; existing ones are left as they are.
Status ensureDir(const std::string& path, mode_t mode = kPrivateDirMode);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);

// The final target of a chain of symbolic links (relative targets taken from the link's
// directory); the path itself when it is not a link.
Result<std::string> resolveLink(const std::string& path);

// "a/b" + "c" with exactly one separator.
std::string joinPath(std::string_view dir, std::string_view name);

// The user's data directory: XDG_DATA_HOME when set to an absolute path, else ~/.local/share.
Result<std::string> userDataDir();
// The user's configuration directory: XDG_CONFIG_HOME when absolute, else ~/.config.
Result<std::string> userConfigDir();

// The application support directory inside `dataDir`: the app id's directory, or one named after
// the executable when only that one exists (an older install); the id's directory is created
// (private) when neither exists.
Result<std::string> appSupportDirIn(const std::string& dataDir, std::string_view executableName);
// appSupportDirIn(userDataDir(), the program's name).
Result<std::string> appSupportDir();
// The application cache directory: the app id's directory inside XDG_CACHE_HOME when that is
// absolute, else inside ~/.cache; created (private) when missing.
Result<std::string> appCacheDir();

}  // namespace quelvo
