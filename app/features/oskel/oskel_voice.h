#pragma once
// The assistant's voice: a process-wide engine that owns the dictation recorder and cancels voice
// work, and the two voice buttons beside the composer. This desktop offers neither dictation nor
// reading aloud: both buttons are shown disabled with their tooltips, no recording is started and
// reading aloud completes at once.
#include <memory>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

class AudioRecorder;

// The thin adapter over the platform's recorder; without one nothing records.
class _RealRecorder {
 public:
  Task<std::optional<std::string>> stop();
  Task<bool> isRecording();

 private:
  std::shared_ptr<AudioRecorder> _recorder();
};

class OskelVoiceEngine : public ChangeNotifier {
 public:
  // Completes once the previous cancel and any running stop ended and a running recording was
  // stopped; failures of those are ignored.
  Task<void> cancel();

  _RealRecorder recorder;
  std::optional<Task<void>> _operation;
  std::optional<Task<void>> _stopping;

  // `_stopRecorder`: one stop at a time; a second caller awaits the running one.
  Task<void> _stopRecorder();

 private:
  uint64_t _operations = 0;
  uint64_t _stops = 0;
  friend Task<void> oskelVoiceCancelRun(OskelVoiceEngine* engine, uint64_t id,
                                        std::optional<Task<void>> previous);
  friend Task<void> oskelVoiceStopRun(OskelVoiceEngine* engine, uint64_t id);
};

// `_voice`: created on first use, lives as long as the process.
OskelVoiceEngine& oskelVoice();
Task<void> oskelVoiceCancel();
void oskelVoiceHandleBackgrounded();
// Reading aloud: nothing is spoken on this desktop.
Task<void> oskelSpeak(std::string text);
// The tooltip of a voice button: its translation, else the built-in English text.
std::string oskelVoiceLabel(const std::string& key);

struct OskelVoiceControlsOptions {
  Key key;
  std::function<void(std::string)> onTranscript;
  std::optional<std::string> replyText;
  bool enabled = false;
  bool canDictate = false;
  bool busy = false;
};

Widget MakeOskelVoiceControls(OskelVoiceControlsOptions options);

}  // namespace quelvo
