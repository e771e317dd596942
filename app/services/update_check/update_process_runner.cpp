/*
 * Moves the program name and its arguments into one argv, hands it to the platform's process
 * launcher and suspends until the launcher delivers the result.
 */
#include "services/update_check/update_process_runner.h"

#include <stdexcept>

#include "channels/plugin_registry.h"
#include "platform/launcher.h"

namespace quelvo {

Task<UpdateProcessResult> IoUpdateProcessRunner::run(std::string program,
                                                     std::vector<std::string> arguments) {
  auto launcher = platformService<ProcessLauncher>();
  if (!launcher) throw std::runtime_error("no process launcher");
  ProcessRequest request;
  request.argv.push_back(std::move(program));
  for (auto& a : arguments) request.argv.push_back(std::move(a));
  ProcessResult r = co_await launcher->run(std::move(request));
  // The exit status counts only for a process that exited; otherwise the code is -1.
  co_return UpdateProcessResult{r.exited ? r.exitStatus : -1, std::move(r.output)};
}

}  // namespace quelvo
