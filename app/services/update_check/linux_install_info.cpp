/*
 * Finds out how the product was installed by testing the processor, then dpkg's file list, then
 * asking rpm. Once a package is found, the matching repository directory is scanned for a source
 * file of the product. Each test that fails ends the detection with nothing.
 */
#include "services/update_check/linux_install_info.h"

#include <dirent.h>

#include <algorithm>

#include "foundation/files.h"
#include "foundation/log.h"
#include "localization/text_case.h"
#include "services/update_check/update_process_runner.h"

namespace quelvo {

namespace {
constexpr const char* kPackageName = "quelvovpn-desktop";
constexpr const char* kDpkgList = "/var/lib/dpkg/info/quelvovpn-desktop.list";
constexpr const char* kRpmProgram = "/usr/bin/rpm";
constexpr const char* kAptSources = "/etc/apt/sources.list.d";
constexpr const char* kYumRepos = "/etc/yum.repos.d";
constexpr Logger kLinuxInstallInfoLog("UpdateCheck");

// Fixed at compile time: a 32-bit build on a 64-bit machine says "ia32", and detect then returns
// nothing.
std::string buildProcessor() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "ia32";
#else
  return "unknown";
#endif
}

bool repositoryIn(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    const std::string name = lowerAscii(e->d_name);
    // Matched by file name, not contents: "QuelvoVPN.list" counts, "my-quelvovpn.list" and
    // "quelvovpn.list.save" don't.
    if (name.rfind("quelvovpn", 0) == 0 &&
        (name.ends_with(".list") || name.ends_with(".sources") || name.ends_with(".repo"))) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}
}  // namespace

const char* linuxPackageName(LinuxPackage package) {
  return package == LinuxPackage::deb ? "deb" : "rpm";
}

LinuxInstallProbe LinuxInstallProbe::system() {
  return {"", buildProcessor(), std::make_shared<IoUpdateProcessRunner>()};
}

Task<std::optional<LinuxInstallInfo>> LinuxInstallInfo::detect(LinuxInstallProbe probe) {
  try {
    const std::string cpu = lowerAscii(probe.processor);
    if (cpu.find("x64") == std::string::npos && cpu.find("x86_64") == std::string::npos) {
      co_return std::nullopt;
    }
    LinuxInstallInfo info;
    // The dpkg list wins when both package systems are present; rpm is asked when that list is
    // missing.
    if (fileExists(probe.root + kDpkgList)) {
      info.package = LinuxPackage::deb;
    } else if (fileExists(probe.root + kRpmProgram) && probe.runner) {
      std::vector<std::string> args{"-q", kPackageName};
      // The root prefixes the file tests but not this command, so a fake tree needs a matching
      // runner.
      auto result = co_await probe.runner->run("rpm", std::move(args));
      // rpm -q exits non-zero when the package isn't installed, so finding the rpm program alone
      // proves nothing.
      if (result.exitCode != 0) co_return std::nullopt;
      info.package = LinuxPackage::rpm;
    } else {
      co_return std::nullopt;
    }
    info.repoConfigured =
        repositoryIn(probe.root + (info.package == LinuxPackage::deb ? kAptSources : kYumRepos));
    co_return info;
  } catch (const std::exception& e) {
    kLinuxInstallInfoLog.debug("install detection: {}", e.what());
    co_return std::nullopt;
  }
}

}  // namespace quelvo
