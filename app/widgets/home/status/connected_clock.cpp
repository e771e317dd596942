/*
 * Remembers when the phase first turned on and writes the time since then, reading the wall clock
 * afresh on each call.
 */
#include "widgets/home/status/connected_clock.h"

#include <cstdio>

namespace quelvo {

std::string elapsedText(Duration span) {
  // Milliseconds are cut to whole seconds. 3729000 ms gives 3729 s: hours 1, minutes 62 - 60 = 2,
  // seconds 3729 - 3720 = 9, so "1:02:09".
  const long long total = span.count() < 0 ? 0 : span.count() / 1000;
  const long long hours = total / 3600, minutes = total / 60 - 60 * hours,
                  seconds = total - 60 * (total / 60);
  char buf[48];
  if (hours == 0)
    std::snprintf(buf, sizeof buf, "%lld:%02lld", minutes, seconds);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", hours, minutes, seconds);
  return buf;
}

void VpnConnectedClock::follow(ConnectLabelPhase phase) {
  if (phase != ConnectLabelPhase::on)
    since_.reset();
  else if (!since_)
    since_ = scheduler().wallNow();
}

std::string VpnConnectedClock::text() const {
  const WallTime now = scheduler().wallNow();
  // With no start, now is subtracted from itself and the text is "0:00".
  return elapsedText(std::chrono::duration_cast<Duration>(now - since_.value_or(now)));
}

}  // namespace quelvo
