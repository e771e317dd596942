#pragma once
// How this client was installed: a Debian or RPM package of the product, and whether the
// product's package repository is configured.
#include <memory>
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

class UpdateProcessRunner;

enum class LinuxPackage { deb, rpm };

// What the detection looks at; tests point it at a directory tree and a fake runner.
struct LinuxInstallProbe {
  std::string root;       // prefix of every absolute path ("" for the real file system)
  std::string processor;  // the processor the program was built for
  std::shared_ptr<UpdateProcessRunner> runner;

  // The real file system, this build's processor and the platform's process launcher.
  static LinuxInstallProbe system();
};

struct LinuxInstallInfo {
  LinuxPackage package = LinuxPackage::deb;
  bool repoConfigured = false;

  // Nothing on other processors, without a package of the product, or on any error.
  static Task<std::optional<LinuxInstallInfo>> detect(LinuxInstallProbe probe);
};

const char* linuxPackageName(LinuxPackage package);

}  // namespace quelvo
