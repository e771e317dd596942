#pragma once
// A throw-away directory tree standing for "/" of a desktop: files, links and processes of a fake
// "/proc", removed again at the end.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quelvo::testing {

class ProgramTree {
 public:
  ProgramTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "programs-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  ~ProgramTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  ProgramTree(const ProgramTree&) = delete;
  ProgramTree& operator=(const ProgramTree&) = delete;

  // path is logical ("/usr/share/...").
  void file(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
    std::ofstream(root + path, std::ios::binary) << text;
  }
  void link(const std::string& path, const std::string& target) {
    std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
    std::filesystem::create_symlink(target, root + path);
  }
  void dir(const std::string& path) { std::filesystem::create_directories(root + path); }
  void desktop(const std::string& path, const std::string& body) {
    file(path, "[Desktop Entry]\nType=Application\n" + body);
  }
  // A process of "/proc": its real user id, executable link and unified control group.
  void process(const std::string& pid, const std::string& uid, const std::string& exe,
               const std::string& cgroup = "/user.slice/user-1000.slice/session-2.scope") {
    file("/proc/" + pid + "/status", "Name:\tx\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\n");
    file("/proc/" + pid + "/cgroup", "1:name=systemd:/x\n0::" + cgroup + "\n");
    link("/proc/" + pid + "/exe", exe);
  }

  std::string root;
};

}  // namespace quelvo::testing
