/*
 * Wraps POSIX file calls so that a failed system call comes back as an Error carrying the
 * operation, the path and errno, while nullptr means success. The path helpers work on text alone:
 * mkdirAll climbs towards the root through dirName, and lookPath joins each PATH entry to the name
 * with joinPath. No state is kept between calls, and a descriptor opened here is closed before its
 * function returns.
 */
#include "internal/base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "internal/base/format.h"

namespace quelvovpn::base {

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (out.back() != '/') out += '/';
  out += b;
  return out;
}

// Cuts at the last slash: "a/b" gives "a", "/a" gives "/" and "a" gives ".". A trailing slash
// counts too, so "a/b/" gives "a/b".
std::string dirName(std::string_view path) {
  const auto p = path.rfind('/');
  if (p == std::string_view::npos) return ".";
  if (p == 0) return "/";
  return std::string(path.substr(0, p));
}

Error mkdirAll(const std::string& path, unsigned mode) {
  if (path.empty()) return nullptr;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return nullptr;
    return sysError("mkdir " + path, ENOTDIR);
  }
  const std::string parent = dirName(path);
  // The recursion ends at an existing directory, "." or "/".
  if (parent != path && parent != "." && parent != "/") {
    if (auto err = mkdirAll(parent, mode)) return err;
  }
  // Another process may create the directory after the stat above, so EEXIST counts as success.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return sysError("mkdir " + path, errno);
  return nullptr;
}

Result<std::string> readFile(const std::string& path, std::optional<std::size_t> maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sysError("open " + path, errno);
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, so it is saved first.
      const int e = errno;
      ::close(fd);
      return sysError("read " + path, e);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    // Tested after the append: exactly maxBytes bytes pass, and memory exceeds the limit by at
    // most one buffer.
    if (maxBytes && data.size() > *maxBytes) {
      ::close(fd);
      return newError(path + ": file too large");
    }
  }
  ::close(fd);
  return data;
}

Error writeFileReplace(const std::string& path, const std::string& tmpPath, std::string_view data,
                       unsigned mode) {
  ::unlink(tmpPath.c_str());
  const int fd =
      ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return sysError("open " + tmpPath, errno);
  auto fail = [&](const std::string& op, int e) {
    ::close(fd);
    ::unlink(tmpPath.c_str());
    return sysError(op + " " + tmpPath, e);
  };
  // The umask can strip bits from the mode given to open; fchmod sets it exactly.
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  std::size_t off = 0;
  while (off < data.size()) {
    const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    off += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (::fsync(fd) != 0) return fail("sync", errno);
  // After a failed close the descriptor must not be closed again, so the fail helper is not used
  // from here on.
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmpPath.c_str());
    return sysError("close " + tmpPath, e);
  }
  // rename swaps the name in one step, but only within one file system.
  if (::rename(tmpPath.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmpPath.c_str());
    return sysError("rename " + tmpPath + " " + path, e);
  }
  return nullptr;
}

Error removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return sysError("remove " + path, errno);
  return nullptr;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> lookPath(std::string_view name) {
  auto executable = [](const std::string& p) {
    struct stat st {};
    // Directories usually pass X_OK as well, hence the regular file test.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string_view::npos) {
    std::string p(name);
    if (executable(p)) return p;
    return std::nullopt;
  }
  const std::string path = getEnv("PATH");
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    // Running to i == size handles the last entry; an empty PATH therefore gives one entry, the
    // working directory.
    if (i == path.size() || path[i] == ':') {
      // An empty entry means the working directory.
      const std::string dir = i > start ? path.substr(start, i - start) : std::string(".");
      std::string candidate = joinPath(dir, name);
      if (executable(candidate)) return candidate;
      start = i + 1;
    }
  }
  return std::nullopt;
}

std::string homeDir() { return getEnv("HOME"); }

std::string getEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace quelvovpn::base
