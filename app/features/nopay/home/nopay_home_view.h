#pragma once
// The immutable snapshot of the trial that every home element reads, and its records.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/checks/nopay_check_run.h"
#include "features/nopay/events/nopay_test_cart.h"
#include "features/nopay/models/trial_status.h"
#include "features/nopay/store/nopay_price.h"
#include "foundation/scheduler.h"

namespace quelvo {

// Declaration order matters: flows and hooks compare positions.
enum class NopayHomeStage {
  hidden,
  offer,
  picking,
  running,
  vpnOff,
  failed,
  offline,
  apiDown,
  returnWindow
};
// The stages in which the trial owns home: searching, running, or running with the tunnel off.
inline bool nopayTrialStage(NopayHomeStage s) {
  return s == NopayHomeStage::picking || s == NopayHomeStage::running ||
         s == NopayHomeStage::vpnOff;
}
enum class NopayTunnelLook { idle, connecting, connected, disconnecting };
// `applied`: the local-direct rule is in force without a check; `unverified`: ran, no verdict.
enum class NopayChipState { pending, ok, failed, applied, unverified };
enum class NopaySysextIssue { approval, location };

// "NopayHomeStage.running" and alike, for logs.
std::string toString(NopayHomeStage stage);
std::string toString(NopayTunnelLook look);
std::string toString(NopayChipState state);
// "sysext_approval", "sysext_location".
std::string nopaySysextWire(NopaySysextIssue issue);
// The issue a tunnel start's error code names, in either spelling the daemon and server use.
std::optional<NopaySysextIssue> nopaySysextOfCode(const std::optional<std::string>& code);

// One probed candidate of a pick: kind "single" or "entry"; no answer until the probe answered.
struct NopayProbeRow {
  NopayPlace place;
  std::string kind = "single";
  std::optional<bool> ok;
  std::optional<int64_t> ms;
  bool operator==(const NopayProbeRow&) const = default;
};

struct NopayChip {
  NopayCheckCategory category = NopayCheckCategory::foreign;
  NopayChipState state = NopayChipState::pending;
  bool operator==(const NopayChip&) const = default;
};

struct NopayPickView {
  std::string homeCountry;
  std::string homeCountryName;
  std::vector<NopayProbeRow> probes;
  bool probesDone = false;
  int64_t slowestMs = 0;
  bool pair = false;
  std::optional<NopayPlace> singlePlace;
  std::optional<NopayPlace> entryPlace;
  int64_t entryMs = 0;
  std::optional<bool> connected;

  // Rows with an answer; "single" rows answered true.
  int checked() const;
  int singlesAnswered() const;
  bool operator==(const NopayPickView&) const = default;
};

struct NopayPairSwitchView {
  std::string entryCountry;
  std::string entryCountryName;
  bool home = false;
  bool operator==(const NopayPairSwitchView&) const = default;
};

struct NopayEndInfo {
  std::string reason;  // "expired", "stopped", "traffic_cap", "revoked"
  bool unseen = false;
  std::optional<WallTime> endedAt;
  std::optional<int64_t> usedSeconds;
  bool operator==(const NopayEndInfo&) const = default;
};

// Built by flows B and C; held by pointer so this header does not need their model.
struct NopayBcView;

struct NopayHomeView {
  bool permissionDenied = false;
  std::optional<std::string> sysextIssue;
  bool entryHome = false;
  std::optional<NopayPairSwitchView> pairSwitch;
  NopayFlow flow = NopayFlow::a;
  std::shared_ptr<const NopayBcView> bc;
  NopayHomeStage stage = NopayHomeStage::hidden;
  bool signedIn = false;
  NopayTunnelLook tunnelLook = NopayTunnelLook::idle;
  std::optional<int64_t> remainingSeconds;
  std::optional<WallTime> endsAt;
  NopayPlace exitPlace;
  std::optional<NopayPlace> entryPlace;
  bool ruDirect = false;
  std::optional<NopayIpv6State> ipv6;
  bool ipv6Pending = false;
  std::string directCountryName;
  std::string directCountry;
  std::vector<NopayChip> chips;
  NopayPickView pick;
  std::optional<NopayPlace> switchingTo;
  bool pairTried = false;
  int64_t singlesTried = 0;
  std::optional<int64_t> usedSeconds;
  bool bonusAvailable = false;
  bool bonusGranted = false;
  int64_t switchesLeft = 2;
  bool switchesUnlimited = false;
  std::optional<int64_t> switchWaitSeconds;
  std::optional<NopayPriceStrings> prices;
  int64_t minutes = 10;
  std::optional<NopayEndInfo> end;
  bool priceLoading = false;

  // An entry whose name and city are both empty is no pair, whatever its code.
  bool isPair() const;
  const NopayChip* firstFailed() const;
  int chipsOk() const;
  int chipsDone() const;
};

// The view while no live engine is installed.
const NopayHomeView& nopayHiddenView();

}  // namespace quelvo
