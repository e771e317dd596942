#pragma once
// Opening files with their default application, and running programs (never through a shell).
#include <optional>
#include <string>
#include <vector>

#include "channels/method_result.h"
#include "foundation/task.h"

namespace quelvo {

class FileOpener {
 public:
  static constexpr const char* kServiceName = "file_opener";
  virtual ~FileOpener() = default;
  // A file path or a URI; true when a default handler took it (never throws).
  virtual Task<bool> open(std::string pathOrUri) = 0;
};

struct ProcessRequest {
  std::vector<std::string> argv;     // argv[0] is looked up on PATH unless it holds a '/'
  std::optional<std::string> input;  // written to standard input, which is then closed
};

struct ProcessResult {
  bool exited = false;  // false: ended by a signal
  int exitStatus = -1;
  std::string output;       // standard output
  std::string errorOutput;  // standard error
};

// The code of a program that could not be started.
inline constexpr const char* kSpawnFailed = "spawn_failed";

class ProcessLauncher {
 public:
  static constexpr const char* kServiceName = "process_launcher";
  virtual ~ProcessLauncher() = default;
  // Runs to its end; throws PlatformException(kSpawnFailed) when it cannot start.
  virtual Task<ProcessResult> run(ProcessRequest request) = 0;
};

}  // namespace quelvo
