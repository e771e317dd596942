#pragma once
// Audio recording for dictation. Reports unavailable on this desktop until the assistant needs it.
#include <optional>
#include <string>

#include "channels/method_result.h"
#include "foundation/task.h"

namespace quelvo {

class AudioRecorder {
 public:
  static constexpr const char* kServiceName = "audio_recorder";
  virtual ~AudioRecorder() = default;
  virtual Task<bool> isAvailable() = 0;
  // Records into the file at path until stop(); throws PlatformException when it cannot.
  virtual Task<void> start(std::string path) = 0;
  // The path of the finished recording, nothing when none ran.
  virtual Task<std::optional<std::string>> stop() = 0;
  // Whether a recording runs now (one that start() began and stop() has not ended).
  virtual Task<bool> isRecording() = 0;
};

}  // namespace quelvo
