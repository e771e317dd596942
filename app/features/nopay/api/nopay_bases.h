#pragma once
// Where the trial's API is reachable: the built-in API and mirror bases and the trusted doors,
// listed in a fixed order, and the health race that picks the first base answering "/health".
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/nopay/api/nopay_http.h"
#include "features/nopay/doors/nopay_door_trust.h"
#include "features/nopay/models/door.h"
#include "foundation/task.h"

namespace quelvo {

struct ApiBaseList;
class NopayDoorList;

enum class NopayVia { primary, fallback, mirror, door };

template <>
struct NopayWire<NopayVia> {
  static constexpr std::array<std::pair<NopayVia, std::string_view>, 4> kNames{{
      {NopayVia::primary, "primary"},
      {NopayVia::fallback, "fallback"},
      {NopayVia::mirror, "mirror"},
      {NopayVia::door, "door"},
  }};
};

struct NopayBase {
  NopayVia via = NopayVia::primary;
  std::string url;  // an HTTPS origin and a path prefix, no trailing slash

  // "NopayBase(mirror https://m.example/__api/api)".
  std::string toString() const;
  bool operator==(const NopayBase&) const = default;
};

struct NopayEndpoints {
  std::string primary;
  std::string fallback;
  std::string mirror;
  std::vector<std::string> regional;  // eight, empty ones skipped
  // Asked anew on every use, so doors learnt or dropped count at the next race.
  std::function<std::vector<Door>()> trustedDoors;
  std::function<NopayDoorsScope()> doorsScope;
  std::function<std::vector<Door>()> fallbackDoors;
  NopayDoorTrust trust;

  // Every base a race of the API client starts from: the regular bases, then the doors.
  std::vector<NopayBase> candidates() const;
  // The regular bases, and the doors as well when their scope is `all`.
  std::vector<NopayBase> regularCandidates() const;
  // The doors, then the fallback doors.
  std::vector<NopayBase> fallbackDoorCandidates() const;

  // The bases with the door list's providers (the list is shared, never borrowed).
  static NopayEndpoints of(const ApiBaseList& bases, std::shared_ptr<const NopayDoorList> doors);
  // The trial's bases: QUELVO_NOPAY_BASES when set, else the main API's.
  static ApiBaseList configuredBases();

  // A base that may carry the bearer and the trial secret: https, or plain http to loopback.
  static bool allowsSecrets(std::string_view url);

 private:
  std::vector<NopayBase> regular() const;
  std::vector<NopayBase> doorBases() const;
};

struct NopayRaceAttempt {
  NopayVia via = NopayVia::primary;
  bool ok = false;
  int64_t ms = 0;
  std::optional<std::string> errCode;
  NopayOrderedJson toJson() const;
};

struct NopayRaceResult {
  std::optional<NopayBase> winner;
  std::vector<NopayRaceAttempt> attempts;  // in arrival order, up to the decision
  int64_t ms = 0;

  // "winner", "ms" and the first eight attempts under "tried".
  NopayOrderedJson eventProps() const;
};

class NopayApiRace {
 public:
  explicit NopayApiRace(std::shared_ptr<NopayHttpSender> transport,
                        Duration probeTimeout = std::chrono::seconds(5));
  // Probes every base at once; the first healthy one wins. Never fails.
  Task<NopayRaceResult> run(std::vector<NopayBase> bases) const;
  // One probe: none when healthy, else the error code.
  Task<std::optional<std::string>> probe(NopayBase base) const;

 private:
  std::shared_ptr<NopayHttpSender> transport_;
  Duration probeTimeout_;
};

}  // namespace quelvo
