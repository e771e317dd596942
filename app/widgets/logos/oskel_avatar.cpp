/*
 * Turns a mood and an elapsed time into the numbers of one avatar frame. The clock holds the mood
 * and, for each track, a start time and a motion kind; frameAt asks phaseOf how far a track is
 * through its period, then _eval reads the keyframe rows at that phase, easing between key times.
 * The constant-speed motions (spin, turn, run) have no keyframes and use the phase directly. A
 * restart zeroes the starts, while switchTo moves the start only of tracks whose kind changes.
 */
#include "widgets/logos/oskel_avatar.h"

#include <algorithm>
#include <cmath>

#include "models/wire_name_table.h"

namespace quelvo {

namespace {

using OskelAvatarMotion = std::optional<_Anim>;

// Rows: tracks in order; columns: idle, listen, think, speak.
const OskelAvatarMotion kOskelAvatarTracks[kOskelTrackCount][4] = {
    {_Anim{"spin", 36, 0}, std::nullopt, _Anim{"spin", 5.76, 0}, std::nullopt},
    {_Anim{"grow", 3.6, 0}, _Anim{"eq0", 2.16, 0}, _Anim{"run", 1.8, 0}, _Anim{"eq0", 2.52, 0}},
    {_Anim{"grow", 3.6, -1.2}, _Anim{"eq1", 1.62, 0}, _Anim{"run", 1.8, 0}, _Anim{"eq0", 2.52, 0}},
    {_Anim{"grow", 3.6, -2.4}, _Anim{"eq2", 2.7, 0}, _Anim{"run", 1.8, 0}, _Anim{"eq0", 2.52, 0}},
    {_Anim{"core", 3.6, 0}, std::nullopt, _Anim{"core", 1.8, 0}, _Anim{"talk", 2.52, 0}},
    {_Anim{"turn", 13, 0}, _Anim{"turn", 13, 0}, _Anim{"turn", 13, 0}, _Anim{"turn", 13, 0}},
    {_Anim{"blob", 4.3, 0}, _Anim{"blobtalk", 3.06, 0}, _Anim{"blob", 2.88, 0},
     _Anim{"blobtalk", 2.52, 0}},
    {_Anim{"refl", 3.6, 0}, _Anim{"refl", 3.06, 0}, std::nullopt, _Anim{"refl", 2.52, 0}},
    {_Anim{"refl", 3.6, -1.2}, _Anim{"refl", 3.06, -1.08}, std::nullopt, _Anim{"refl", 2.52, 0}},
    {_Anim{"refl", 3.6, -2.4}, _Anim{"refl", 3.06, -1.98}, std::nullopt, _Anim{"refl", 2.52, 0}},
    {_Anim{"aura", 3.6, 0}, _Anim{"aura", 3.06, 0}, _Anim{"aura", 1.8, 0}, _Anim{"aura", 2.52, 0}},
};

// The values index the rows of the track table and the names in oskelTrackNames, so all three must
// keep one order. The arms and the reflections must also stay consecutive, because frameAt reaches
// them as kArm0 + i and kRf0 + i.
enum OskelAvatarTrack { kRot, kArm0, kArm1, kArm2, kCore, kTurn, kWb, kRf0, kRf1, kRf2, kAura };

// Each row needs as many values as there are times, and at least two times must exist: _eval reads
// a value and its successor without a check.
struct OskelAvatarKeys {
  std::vector<double> times;
  std::vector<std::vector<double>> rows;
};

const std::map<std::string, OskelAvatarKeys>& oskelAvatarKeyframes() {
  static const std::map<std::string, OskelAvatarKeys> keys = {
      {"grow", {{0, 0.5, 1}, {{100, 38, 100}}}},
      {"eq0", {{0, 0.2, 0.38, 0.6, 0.8, 1}, {{55, 100, 42, 88, 30, 55}}}},
      {"eq1", {{0, 0.25, 0.5, 0.75, 1}, {{80, 35, 100, 50, 80}}}},
      {"eq2", {{0, 0.3, 0.55, 0.78, 1}, {{40, 92, 28, 100, 40}}}},
      {"core",
       {{0, 0.25, 0.5, 0.75, 1},
        {{1, 1.1, 1.2, 1.05, 1}, {1, 1.03, 1.16, 1.12, 1}, {0, 18, 0, -16, 0}}}},
      {"talk",
       {{0, 0.2, 0.38, 0.6, 0.8, 1},
        {{1, 1.3, 1.02, 1.2, 0.96, 1}, {1, 1.2, 1.08, 1.26, 0.92, 1}, {0, 14, 0, -12, 0, 0}}}},
      {"blob", {{0, 0.5, 1}, {{1.03, 0.976, 1.03}, {0.972, 1.028, 0.972}}}},
      {"blobtalk",
       {{0, 0.2, 0.38, 0.6, 0.8, 1},
        {{1.02, 1.05, 0.985, 0.955, 1.01, 1.02}, {0.985, 0.96, 1.02, 1.05, 0.99, 0.985}}}},
      {"refl", {{0, 0.5, 1}, {{1, 0.3, 1}}}},
      {"aura", {{0, 0.5, 1}, {{0.55, 1, 0.55}}}},
  };
  return keys;
}

// One coordinate of the Bezier from (0, 0) over (p1, p2) to (1, 1) at parameter s.
double oskelAvatarBezier(double p1, double p2, double s) {
  const double r = 1 - s;
  return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

}  // namespace

std::string oskelOrbitStateName(OskelOrbitState s) {
  static constexpr MemberNames<4> kNames{"idle", "listen", "think", "speak"};
  return memberText("OskelOrbitState", kNames, s, "idle");
}

const std::array<const char*, kOskelTrackCount>& oskelTrackNames() {
  static const std::array<const char*, kOskelTrackCount> names = {
      "rot", "arm0", "arm1", "arm2", "core", "turn", "wb", "rf0", "rf1", "rf2", "aura"};
  return names;
}

std::optional<_Anim> oskelTrackMotion(OskelOrbitState s, int track) {
  if (track < 0 || track >= kOskelTrackCount) return std::nullopt;
  // The state's enum value picks the column, so OskelOrbitState must keep the order idle, listen,
  // think, speak.
  return kOskelAvatarTracks[track][static_cast<int>(s)];
}

double oskelEaseInOut(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // x(s) rises monotonically: bisection finds s for x, then y(s) is the eased value.
  double lo = 0, hi = 1, s = x;
  // Sixty halvings bound the search if the tolerance is never met. For x = 0.5 the first midpoint
  // already fits, and the result is 0.5.
  for (int i = 0; i < 60; ++i) {
    s = (lo + hi) / 2;
    const double bx = oskelAvatarBezier(0.42, 0.58, s);
    if (std::abs(bx - x) < 1e-12) break;
    (bx < x ? lo : hi) = s;
  }
  return oskelAvatarBezier(0, 1, s);
}

std::vector<double> _eval(const std::string& kind, double x) {
  const auto& all = oskelAvatarKeyframes();
  const auto it = all.find(kind);
  if (it == all.end()) return {};
  const auto& k = it->second;
  const size_t n = k.times.size();
  // Finds the segment holding x, stopping at the last one so that a + 1 stays a valid index. For
  // "grow" at x = 0.25, a is 0 and u is 0.5, so the value is 100 + (38 - 100) * 0.5 = 69.
  size_t a = 0;
  while (a + 2 < n && x > k.times[a + 1]) ++a;
  const double span = k.times[a + 1] - k.times[a];
  double u = span > 0 ? (x - k.times[a]) / span : 1;
  u = oskelEaseInOut(std::clamp(u, 0.0, 1.0));
  std::vector<double> out;
  out.reserve(k.rows.size());
  for (const auto& row : k.rows) out.push_back(row[a] + (row[a + 1] - row[a]) * u);
  return out;
}

void OskelOrbitClock::restart(OskelOrbitState state) {
  state_ = state;
  for (int i = 0; i < kOskelTrackCount; ++i) {
    starts_[i] = 0;
    const auto m = oskelTrackMotion(state, i);
    kinds_[i] = m ? std::optional<std::string>(m->kind) : std::nullopt;
  }
}

void OskelOrbitClock::switchTo(OskelOrbitState state, Duration elapsed) {
  state_ = state;
  const double t = static_cast<double>(elapsed.count()) / 1000.0;
  for (int i = 0; i < kOskelTrackCount; ++i) {
    const auto m = oskelTrackMotion(state, i);
    std::optional<std::string> kind = m ? std::optional<std::string>(m->kind) : std::nullopt;
    // From idle to think the arms change from "grow" to "run" and start at t, while "spin" and
    // "core" keep their start though their periods shorten.
    if (kind != kinds_[i]) starts_[i] = t;
    kinds_[i] = std::move(kind);
  }
}

std::optional<double> OskelOrbitClock::phaseOf(int track, double t) const {
  const auto m = oskelTrackMotion(state_, track);
  if (!m || m->period <= 0) return std::nullopt;
  // A negative offset adds to the time: the second arm in idle, at t = 0 and start 0, has phase
  // 1.2 / 3.6, a third of the way in.
  const double v = (t - starts_[track] - m->offset) / m->period;
  const double p = v - std::floor(v);
  // For a tiny negative v the subtraction can round up to 1, which would break the range below 1.
  return p >= 1 ? 0 : p;
}

OskelOrbitFrame OskelOrbitClock::frameAt(Duration elapsed) const {
  const double t = static_cast<double>(elapsed.count()) / 1000.0;
  OskelOrbitFrame f;
  const bool think = state_ == OskelOrbitState::think;
  if (auto p = phaseOf(kRot, t)) f.rotation = -360 * *p;
  if (auto p = phaseOf(kTurn, t)) f.turn = 360 * *p;
  if (auto p = phaseOf(kWb, t)) {
    const auto v = _eval(oskelTrackMotion(state_, kWb)->kind, *p);
    if (v.size() >= 2) f.blobScale[0] = v[0], f.blobScale[1] = v[1];
  }
  if (auto p = phaseOf(kCore, t)) {
    const auto v = _eval(oskelTrackMotion(state_, kCore)->kind, *p);
    if (v.size() >= 3) f.coreScale[0] = v[0], f.coreScale[1] = v[1], f.coreAngle = v[2];
  }
  std::optional<double> runPhase;
  for (int i = 0; i < 3; ++i) {
    const auto m = oskelTrackMotion(state_, kArm0 + i);
    const auto p = phaseOf(kArm0 + i, t);
    if (!m || !p) {
      f.armLengths[i] = think ? 30 : 100;
    } else if (m->kind == "run") {
      // A running arm is a dash of 30 with a gap of 70: a period of 100, so sliding by -100 times
      // the phase ends where it began and the loop has no jump.
      f.armLengths[i] = 30;
      runPhase = *p;
    } else {
      const auto v = _eval(m->kind, *p);
      f.armLengths[i] = v.empty() ? 100 : v[0];
    }
  }
  // Outside think, a gap of 200 exceeds the arm's 100 percent, so just one dash shows, from the
  // arm's start.
  f.armGap = think ? 70 : 200;
  f.armOffset = runPhase ? -100 * *runPhase : 0;
  for (int i = 0; i < 3; ++i) {
    if (auto p = phaseOf(kRf0 + i, t)) f.reflections[i] = _eval("refl", *p).front();
  }
  if (auto p = phaseOf(kAura, t)) f.aura = _eval("aura", *p).front();
  return f;
}

}  // namespace quelvo
