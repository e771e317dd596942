/*
 * Runs the voice engine's cancelling and stopping of recordings, and draws the two voice buttons.
 * Cancels form a chain: each waits for the one before it and for a running stop, then asks the
 * recorder whether it still records and stops it if so. The engine holds the unfinished cancel and
 * stop as tasks, and a running number tells a finishing one whether it is still the latest. The
 * buttons listen to the engine and cancel its work when they are disabled or removed.
 */
#include "features/oskel/oskel_voice.h"

#include "channels/plugin_registry.h"
#include "features/oskel/oskel_colors.h"
#include "foundation/cancellation.h"
#include "localization/translations.h"
#include "platform/audio_recorder.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/root_view.h"
#include "widgets/semantics.h"

namespace quelvo {

namespace {

class OskelVoiceControlsState;

class OskelVoiceControls : public StatefulOf<OskelVoiceControls, OskelVoiceControlsState> {
 public:
  OskelVoiceControlsOptions o;
  std::string typeName() const override { return "OskelVoiceControls"; }
};

class OskelVoiceControlsState : public State<OskelVoiceControls> {
 public:
  void initState() override {
    engine_ = oskelVoice().addListener([this] { _engineChanged(); });
  }
  void didUpdateWidget(const OskelVoiceControls& old) override {
    // Only the change from enabled to disabled cancels; other rebuilds leave the voice work alone.
    if (old.o.enabled && !widget().o.enabled) spawn(oskelVoiceCancel(), "oskel voice cancel");
  }
  void dispose() override {
    engine_.reset();
    // Closing the panel takes the controls away with it: that ends their voice work too.
    if (widget().o.enabled) spawn(oskelVoiceCancel(), "oskel voice cancel");
  }

  Widget build(BuildContext&) override {
    const OskelVoiceControlsOptions& o = widget().o;
    // While busy the icon is left out and the spinner takes its place as the child; otherwise the
    // child is null and the icon shows.
    Widget dictateIcon = o.busy ? SizedBox({.width = 20,
                                            .height = 20,
                                            .child = Spinner({.key = Key("oskel-voice-busy"),
                                                              .color = kOskelMuted,
                                                              .thickness = 2,
                                                              .size = 20})})
                                : Widget(nullptr);
    return Row({IconButton({.key = Key("oskel-voice-dictate"),
                            .icon = o.busy ? std::nullopt : std::optional(app_icons::micNone),
                            .child = dictateIcon,
                            .tooltip = oskelVoiceLabel("oskel_voice_dictate"),
                            .foreground = kOskelMuted}),
                IconButton({.key = Key("oskel-voice-read"),
                            .icon = app_icons::volumeUp,
                            .tooltip = oskelVoiceLabel("oskel_voice_read"),
                            .foreground = kOskelMuted})},
               {.mainAxisSize = MainAxisSize::min});
  }

 private:
  // cancel() notifies at once, also when didUpdateWidget called it in the middle of a frame. A
  // rebuild asked for then would hit a tree being built, so it is put off until the frame ends,
  // when the state may already be gone.
  void _engineChanged() {
    if (!mounted()) return;
    RootView& root = context().root();
    if (!root.buildingFrame()) {
      setState();
      return;
    }
    const Alive alive = this->alive();
    root.addPostFrameCallback([this, alive] {
      if (alive && mounted()) setState();
    });
  }

  Subscription engine_;
};

}  // namespace

// Looked up anew for each call; the callers keep the returned pointer in a local, which holds the
// recorder alive across their await.
std::shared_ptr<AudioRecorder> _RealRecorder::_recorder() {
  return platformService<AudioRecorder>();
}

Task<std::optional<std::string>> _RealRecorder::stop() {
  std::shared_ptr<AudioRecorder> recorder = _recorder();
  if (!recorder) co_return std::nullopt;
  auto stopping = recorder->stop();
  co_return co_await stopping;
}

Task<bool> _RealRecorder::isRecording() {
  std::shared_ptr<AudioRecorder> recorder = _recorder();
  if (!recorder) co_return false;
  auto asking = recorder->isRecording();
  co_return co_await asking;
}

Task<void> oskelVoiceStopRun(OskelVoiceEngine* engine, uint64_t id) {
  try {
    auto stopping = engine->recorder.stop();
    co_await stopping;
  } catch (...) {
    // The number is compared so that a finished stop clears its own task and never that of a later
    // one. A failure clears it too, or the next stop would be handed the failed task.
    if (engine->_stops == id) engine->_stopping.reset();
    throw;
  }
  if (engine->_stops == id) engine->_stopping.reset();
}

Task<void> OskelVoiceEngine::_stopRecorder() {
  // A held task is shared by further callers. One that ended at once must not be stored: its own
  // clearing has already run, so it would stay and later recordings would not be stopped.
  if (_stopping) return *_stopping;
  const uint64_t id = ++_stops;
  Task<void> stopping = oskelVoiceStopRun(this, id);
  // A stop that ended at once is not held.
  if (!stopping.done()) _stopping = stopping;
  return stopping;
}

// The previous task arrives by value, because cancel() overwrites _operation with the new one
// while this still waits. Ordinary failures are swallowed at each step so that the next still
// runs; a cancellation of this coroutine is passed on.
Task<void> oskelVoiceCancelRun(OskelVoiceEngine* engine, uint64_t id,
                               std::optional<Task<void>> previous) {
  if (previous) {
    try {
      co_await *previous;
    } catch (...) {
      rethrowIfCancelled();
    }
  }
  if (engine->_stopping) {
    try {
      // A copy, because the stop empties _stopping as it finishes, while this is still waiting on
      // the task.
      auto running = *engine->_stopping;
      co_await running;
    } catch (...) {
      rethrowIfCancelled();
    }
  }
  try {
    auto asking = engine->recorder.isRecording();
    // Asked after the earlier stop has ended, so a recording it already stopped is not stopped
    // again.
    if (co_await asking) {
      auto stopping = engine->_stopRecorder();
      co_await stopping;
    }
  } catch (...) {
    rethrowIfCancelled();
  }
  // If cancel 2 came while 1 was running, _operations is 2 when 1 ends, so 1 leaves the held task
  // of 2 in place.
  if (engine->_operations == id) engine->_operation.reset();
}

Task<void> OskelVoiceEngine::cancel() {
  const uint64_t id = ++_operations;
  Task<void> operation = oskelVoiceCancelRun(this, id, _operation);
  if (!operation.done()) _operation = operation;
  notifyListeners();
  return operation;
}

OskelVoiceEngine& oskelVoice() {
  // The process-wide engine: never destroyed, as coroutines may still hold it at exit.
  static OskelVoiceEngine* engine = new OskelVoiceEngine();
  return *engine;
}

Task<void> oskelVoiceCancel() { return oskelVoice().cancel(); }

void oskelVoiceHandleBackgrounded() { (void)oskelVoice(); }

Task<void> oskelSpeak(std::string) { return readyTask(); }

std::string oskelVoiceLabel(const std::string& key) {
  const std::string text = tr(key);
  if (text != key) return text;
  if (key == "oskel_voice_dictate") return "Dictate message";
  if (key == "oskel_voice_read") return "Read Oskel's reply";
  // A key with neither a translation nor a built-in text is shown as it is.
  return text;
}

Widget MakeOskelVoiceControls(OskelVoiceControlsOptions options) {
  return withOptions<OskelVoiceControls>(std::move(options));
}

}  // namespace quelvo
