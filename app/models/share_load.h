#pragma once
// The load report of a service its owner shares with guests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/record_json.h"

namespace quelvo {

struct ShareLoad {
  int64_t guests = 0;
  int64_t guestsToday = 0;
  bool measured = false;   // the load figures mean something only then
  int64_t nowPct = 0;      // 0..100
  int64_t peak24hPct = 0;  // 0..100
  bool fresh = false;
  int64_t yellowPct = 60;
  int64_t redPct = 85;
  std::vector<int64_t> hourly;  // -1 where a value was unreadable
  std::optional<int64_t> maxInvitations;
  std::optional<int64_t> kestrixKeyLimit;
  std::optional<int64_t> kestrixKeyWindowHours;
  std::optional<int64_t> kestrixKeysUsed;
  std::optional<std::string> kestrixCountSemantics;

  enum class Zone { green, yellow, red };
  Zone zone() const;  // of nowPct
  // Red from redPct, green below yellowPct, else yellow: the rule for any percent of this report.
  Zone zoneOf(int64_t pct) const;

  // None when the value is not an object; bad members fall back to their defaults.
  static std::optional<ShareLoad> fromJson(const RecordJson& value);
  RecordJson toJson() const;

  bool operator==(const ShareLoad&) const = default;
};

}  // namespace quelvo
