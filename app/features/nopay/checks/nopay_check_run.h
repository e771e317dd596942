#pragma once
// One run of the trial's checks through its tunnel: the categories, their results, what a pick
// needs of them, the event and confirmation forms, and the sites they reach.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/nopay/models/nopay_json.h"
#include "features/nopay/models/trial_status.h"

namespace quelvo {

enum class NopayCheckCategory { foreign, video, social, messenger, localDirect, speed };

template <>
struct NopayWire<NopayCheckCategory> {
  static constexpr std::array<std::pair<NopayCheckCategory, std::string_view>, 6> kNames{{
      {NopayCheckCategory::foreign, "foreign"},
      {NopayCheckCategory::video, "video"},
      {NopayCheckCategory::social, "social"},
      {NopayCheckCategory::messenger, "messenger"},
      {NopayCheckCategory::localDirect, "ru_direct"},
      {NopayCheckCategory::speed, "speed"},
  }};
};

// "foreign", ..., "ru_direct" (local direct), "speed".
std::string_view nopayCheckEventName(NopayCheckCategory category);
// The same, but "local_direct" for local direct.
std::string_view nopayCheckConfirmName(NopayCheckCategory category);

enum class NopayCheckRunKind { initial, afterSwitch, change };

template <>
struct NopayWire<NopayCheckRunKind> {
  static constexpr std::array<std::pair<NopayCheckRunKind, std::string_view>, 3> kNames{{
      {NopayCheckRunKind::initial, "initial"},
      {NopayCheckRunKind::afterSwitch, "after_switch"},
      {NopayCheckRunKind::change, "change"},
  }};
};

// "initial", "after_switch", "change".
std::string_view nopayCheckRunWire(NopayCheckRunKind kind);

struct NopayCheckResult {
  bool ok = false;
  int64_t ms = 0;
  std::optional<std::string> err;  // none when ok
  // {"ok", "ms", "err" only when set}
  NopayOrderedJson toJson() const;
  bool operator==(const NopayCheckResult&) const = default;
};

// In the order foreign, video, social, messenger, local direct.
using NopayCheckResults = std::vector<std::pair<NopayCheckCategory, NopayCheckResult>>;

struct NopayCheckRun {
  NopayCheckRunKind kind = NopayCheckRunKind::initial;
  std::string via = "tunnel";
  int64_t ms = 0;
  NopayCheckResults results;
  std::optional<int64_t> mbps;

  const NopayCheckResult* result(NopayCheckCategory category) const;
  // Foreign answered.
  bool passesPick() const;
  // Pair: foreign alone. Single: also two of video, social and messenger, or all that exist
  // when fewer than two do.
  bool passesPickFor(NopayMode mode) const;
  std::vector<NopayCheckCategory> failed() const;
  // "run", "via", "ms", each result by event name, then "speed" {"mbps"} when known.
  NopayOrderedJson eventProps() const;
  // Each result by confirm name; local direct a second time as "ru_direct".
  NopayOrderedJson confirmChecks() const;
};

// The sites the checks reach (from the trial's configuration).
struct NopayCheckTargets {
  static const std::vector<std::string>& foreign();
  static const std::string& video();
  static const std::string& social();
  static const std::string& messenger();
  static const std::string& speed();
  // The national site of an upper-case country code, when the table has one.
  static std::optional<std::string> localDirect(std::string_view country);
  static std::string russian();
  // The server's https check address when usable, else the country's table entry.
  static std::optional<std::string> localDirectFor(const std::optional<std::string>& country,
                                                   const std::optional<std::string>& checkUrl);
};

// A site the user typed, as the address to check: 1 to 200 characters once trimmed, no blank
// inside, "https://" put in front when no scheme is given, http or https with a host and no
// user information.
std::optional<std::string> nopayParseCustomAddress(const std::string& text);

}  // namespace quelvo
