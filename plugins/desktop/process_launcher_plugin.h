#pragma once
#include "platform/launcher.h"

namespace quelvo::desktop {

// GSubprocess: the argument vector as given, no shell; output collected until the program ends.
class SubprocessLauncher : public ProcessLauncher {
 public:
  Task<ProcessResult> run(ProcessRequest request) override;
};

}  // namespace quelvo::desktop
