#pragma once
// The assistant's avatar: a clock that turns the elapsed time and a mood into the numbers of one
// frame, and the view that ticks it (at most once per 25 ms) or shows the still picture.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "widgets/element.h"
#include "widgets/root_view.h"

namespace quelvo {

enum class OskelOrbitState { idle, listen, think, speak };
std::string oskelOrbitStateName(OskelOrbitState s);

// One track's motion.
struct _Anim {
  std::string kind;
  double period = 1;  // seconds
  double offset = 0;  // seconds; negative leads
};

inline constexpr int kOskelTrackCount = 11;
// The tracks in order: "rot", "arm0".."arm2", "core", "turn", "wb", "rf0".."rf2", "aura".
const std::array<const char*, kOskelTrackCount>& oskelTrackNames();
// The motion of track i in state s; none when the state leaves the track still.
std::optional<_Anim> oskelTrackMotion(OskelOrbitState s, int track);

// The values of the kind's rows at phase x (eased between key times); empty for kinds without
// keyframes.
std::vector<double> _eval(const std::string& kind, double x);
// The ease-in-out cubic Bezier (0.42, 0, 0.58, 1), solved for x.
double oskelEaseInOut(double x);

struct OskelOrbitFrame {
  double rotation = 0;  // degrees
  double turn = 0;
  double blobScale[2] = {1, 1};
  double coreScale[2] = {1, 1};
  double coreAngle = 0;
  double armLengths[3] = {100, 100, 100};  // percent of an arm
  double armGap = 200;
  double armOffset = 0;
  double reflections[3] = {1, 1, 1};
  double aura = 1;
};

class OskelOrbitClock {
 public:
  explicit OskelOrbitClock(OskelOrbitState state) { restart(state); }
  void restart(OskelOrbitState state);
  // Restarts at elapsed only the tracks whose kind changes.
  void switchTo(OskelOrbitState state, Duration elapsed);
  OskelOrbitFrame frameAt(Duration elapsed) const;

  OskelOrbitState state() const { return state_; }
  double startOf(int track) const { return starts_[track]; }
  const std::optional<std::string>& kindOf(int track) const { return kinds_[track]; }
  // Phase in [0, 1) of a track at t seconds; none when the state has no motion for it.
  std::optional<double> phaseOf(int track, double t) const;

 private:
  OskelOrbitState state_ = OskelOrbitState::idle;
  std::array<double, kOskelTrackCount> starts_{};
  std::array<std::optional<std::string>, kOskelTrackCount> kinds_;
};

// How long the ticker stays muted after each frame.
inline constexpr Duration kOskelFrameCooldown{25};

struct OskelAvatarOptions {
  Key key;
  double size = 32;
  bool animate = true;
  OskelOrbitState state = OskelOrbitState::idle;
};

class OskelAvatar : public StatefulWidget {
 public:
  OskelAvatarOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "OskelAvatar"; }
  // Process-wide: every avatar is still when false. Fixed at its first read.
  static bool animationsEnabled();
};
Widget oskelAvatar(OskelAvatarOptions options);

class _OskelAvatarState : public State<OskelAvatar> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const OskelAvatar& old) override;
  Widget build(BuildContext& context) override;
  void dispose() override;

  bool live() const;
  bool tickerRunning() const { return _ticker && _ticker->active(); }
  bool muted() const { return muted_; }
  Duration elapsed() const { return elapsed_ ? elapsed_->value() : Duration(0); }
  OskelOrbitClock* clock() const { return _clock.get(); }

 private:
  void _sync();
  void _tick(Duration elapsed);
  void _updateMuted();

  std::unique_ptr<Ticker> _ticker;
  std::shared_ptr<OskelOrbitClock> _clock;
  std::shared_ptr<ValueNotifier<Duration>> elapsed_;
  bool appResumed_ = true;
  bool muted_ = false;
  bool reduced_ = false;
  // The ticker's time of the last frame drawn: the cooldown runs from it.
  std::optional<Duration> drawnAt_;
  Subscription lifecycle_;
};

}  // namespace quelvo
