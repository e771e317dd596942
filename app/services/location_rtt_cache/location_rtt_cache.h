#pragma once
// One process-wide, persistent cache of round-trip times to catalogue regions: a picker labels a
// location with its last RTT at once, and a best-location run reuses rows measured moments ago
// from the same network (the row's vantage context).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class Prefs;

constexpr auto kRttRowValidity = std::chrono::seconds(86400);
constexpr auto kRttReusableAhead = std::chrono::seconds(60);
constexpr auto kRttReusableAge = std::chrono::seconds(600);

// One measurement.
struct LocationRtt {
  int64_t ms = 1;
  WallTime at;
  std::string source;
  std::optional<std::string> context;

  // The cache clock's time minus `at`; negative for a time in the future.
  Duration age() const;
  std::string toString() const;
  bool operator==(const LocationRtt&) const = default;
};

struct LocationRttRecordOptions {
  std::optional<std::string> context;
};

class LocationRttCache {
 public:
  static constexpr const char* kPrefsKey = "location_rtt_v1";

  using Clock = WallTime (*)();
  using PrefsAccess = Task<Prefs*> (*)();

  LocationRttCache() = delete;

  // Merges the stored rows once; every call answers the same task.
  static Task<void> load();
  static std::optional<LocationRtt> of(std::string_view region);
  // The lowest ms among the regions' valid rows; the region listed first wins a tie.
  static std::optional<LocationRtt> bestOf(const std::vector<std::string>& regions);
  static std::optional<LocationRtt> reusable(std::string_view region,
                                             const std::optional<std::string>& context);
  static void record(std::string_view region, int64_t ms, std::string source,
                     LocationRttRecordOptions options = {});
  static void recordAll(const std::vector<std::pair<std::string, int64_t>>& rows,
                        const std::optional<std::string>& context, const std::string& source);

  static WallTime clock();
  // Replaceable; the scheduler's wall clock and the process's preferences by default.
  static Clock& now();
  static PrefsAccess& prefs();
  static const ValueNotifier<int64_t>& changes();

  static std::string _key(std::string_view region);
  static bool _put(std::string_view region, int64_t ms, std::string source, WallTime at,
                   std::optional<std::string> context);
  static void _changed();
  static void _queueSave();

  // Merges a stored text into memory as the load does; answers how many rows it stored. Throws
  // for a text that ends the load (a time out of range).
  static int _mergeStored(std::string_view text);
  // The stored form of the current rows (rows past their validity left out).
  static std::string _storedText();
  // The rows in map order.
  static std::vector<std::pair<std::string, LocationRtt>> rowsForTest();
  static void resetForTest();
};

}  // namespace quelvo
