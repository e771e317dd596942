#include "foundation/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "foundation/app_id.h"

namespace quelvo {
namespace {

constexpr int kMaxLinkDepth = 40;

Error systemError(int code, std::string_view what, const std::string& path) {
  return Error{code, fmt::format("{} {}: {}", what, path, std::system_category().message(code))};
}

std::function<Status(const std::string&)>& faultHook() {
  static std::function<Status(const std::string&)> hook;
  return hook;
}

std::string defaultTempPath(const std::string& target) {
  static std::atomic<unsigned long> counter{0};
  return fmt::format("{}.{}-{}-{}.tmp", target, static_cast<long>(getpid()),
                     static_cast<long long>(g_get_real_time()), counter.fetch_add(1));
}

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError(errno, "writing", path);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Writes and flushes the temporary file; closes it in every case. `created` tells whether the
// file is ours to delete (O_EXCL may have met someone else's).
Status writeTemp(const std::string& temp, std::string_view data, mode_t mode, bool& created) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return systemError(errno, "creating", temp);
  created = true;
  Status status;
  // The umask may have narrowed the mode; a public file asked for 0644 must end up 0644.
  if (::fchmod(fd, mode) != 0) status = systemError(errno, "setting the mode of", temp);
  if (status) status = writeAll(fd, data, temp);
  if (status && ::fsync(fd) != 0) status = systemError(errno, "flushing", temp);
  if (::close(fd) != 0 && status) status = systemError(errno, "closing", temp);
  return status;
}

void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename has happened; a directory that cannot be flushed does not undo it.
  (void)::fsync(fd);
  ::close(fd);
}

Result<std::string> homeDir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home);
  const char* fallback = g_get_home_dir();
  if (fallback != nullptr && fallback[0] == '/') return std::string(fallback);
  return Error{ENOENT, "no home directory"};
}

Result<std::string> xdgDir(const char* variable, std::string_view homeRelative) {
  const char* value = std::getenv(variable);
  // Relative values are invalid by the base-directory rules and are ignored.
  if (value != nullptr && value[0] == '/') return std::string(value);
  auto home = homeDir();
  if (!home) return home.error();
  return joinPath(*home, homeRelative);
}

std::string executableName() {
  if (const char* name = g_get_prgname(); name != nullptr && name[0] != '\0') return name;
  gchar* target = g_file_read_link("/proc/self/exe", nullptr);
  if (target == nullptr) return {};
  gchar* base = g_path_get_basename(target);
  std::string out(base);
  g_free(base);
  g_free(target);
  return out;
}

}  // namespace

Status atomicReplace(const std::string& path, std::string_view data,
                     const AtomicWriteOptions& options) {
  if (path.empty()) return Error{EINVAL, "atomic replace of an empty path"};
  if (options.createDirectory) {
    if (auto made = ensureDir(parentOf(path)); !made) return made;
  }
  const std::string temp = options.tempPath.empty() ? defaultTempPath(path) : options.tempPath;
  bool created = false;
  Status status = writeTemp(temp, data, options.mode, created);
  if (status && options.beforeRename) status = options.beforeRename(temp);
  if (status && faultHook()) status = faultHook()(temp);
  if (status && ::rename(temp.c_str(), path.c_str()) != 0)
    status = systemError(errno, "renaming over", path);
  if (!status) {
    if (created) ::unlink(temp.c_str());
    return status;
  }
  syncDirectory(parentOf(path));
  return {};
}

AtomicReplaceFaultScope::AtomicReplaceFaultScope(std::function<Status(const std::string&)> hook)
    : previous_(std::move(faultHook())) {
  faultHook() = std::move(hook);
}

AtomicReplaceFaultScope::~AtomicReplaceFaultScope() { faultHook() = std::move(previous_); }

Result<std::string> readFile(const std::string& path, size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemError(errno, "opening", path);
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
      ::close(fd);
      return systemError(EFBIG, "reading", path);
    }
    out.reserve(static_cast<size_t>(st.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return systemError(code, "reading", path);
    }
    if (n == 0) break;
    // The size may have changed since fstat, and pipes have none: check as we go.
    if (out.size() + static_cast<size_t>(n) > maxBytes) {
      ::close(fd);
      return systemError(EFBIG, "reading", path);
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status ensureDir(const std::string& path, mode_t mode) {
  if (path.empty()) return Error{EINVAL, "creating a directory with an empty path"};
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    const std::string part = path.substr(0, pos);
    if (part.empty() || part == "/") continue;
    if (::mkdir(part.c_str(), mode) == 0) continue;
    const int code = errno;
    if (code == EEXIST && isDirectory(part)) continue;
    return systemError(code == EEXIST ? ENOTDIR : code, "creating the directory", part);
  }
  return {};
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::string> resolveLink(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    GError* error = nullptr;
    gchar* target = g_file_read_link(current.c_str(), &error);
    if (target == nullptr) {
      const int code = error != nullptr ? EIO : EINVAL;
      g_clear_error(&error);
      return systemError(code, "reading the link", current);
    }
    std::string next(target);
    g_free(target);
    current = next.front() == '/' ? next : joinPath(parentOf(current), next);
  }
  return systemError(ELOOP, "resolving", path);
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (out.empty()) return std::string(name);
  if (out != "/") out += '/';
  out += name;
  return out;
}

Result<std::string> userDataDir() { return xdgDir("XDG_DATA_HOME", ".local/share"); }

Result<std::string> userConfigDir() { return xdgDir("XDG_CONFIG_HOME", ".config"); }

Result<std::string> appSupportDirIn(const std::string& dataDir, std::string_view executableName) {
  const std::string idDir = joinPath(dataDir, kAppId);
  if (isDirectory(idDir)) return idDir;
  if (!executableName.empty()) {
    const std::string legacy = joinPath(dataDir, executableName);
    if (isDirectory(legacy)) return legacy;
  }
  if (auto made = ensureDir(idDir); !made) return made.error();
  return idDir;
}

Result<std::string> appSupportDir() {
  auto data = userDataDir();
  if (!data) return data.error();
  return appSupportDirIn(*data, executableName());
}

Result<std::string> appCacheDir() {
  auto cache = xdgDir("XDG_CACHE_HOME", ".cache");
  if (!cache) return cache.error();
  const std::string dir = joinPath(*cache, kAppId);
  if (auto made = ensureDir(dir); !made) return made.error();
  return dir;
}

}  // namespace quelvo
