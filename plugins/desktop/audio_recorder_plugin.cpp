#include "desktop/plugins.h"
#include "platform/audio_recorder.h"

namespace quelvo::desktop {
namespace {

// Dictation has no recorder on this desktop yet: every call reports it unavailable.
class UnavailableRecorder : public AudioRecorder {
 public:
  Task<bool> isAvailable() override { return readyTask(false); }
  Task<void> start(std::string) override {
    throw PlatformException(kPlatformUnavailable, "audio recording is not available");
    co_return;
  }
  Task<std::optional<std::string>> stop() override {
    return readyTask(std::optional<std::string>());
  }
  Task<bool> isRecording() override { return readyTask(false); }
};

}  // namespace

void registerAudioRecorder(PluginRegistrar& registrar) {
  registrar.provide<AudioRecorder>(std::make_shared<UnavailableRecorder>());
}

}  // namespace quelvo::desktop
