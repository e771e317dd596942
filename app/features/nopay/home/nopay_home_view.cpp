/*
 * Gives the home enums their log names, maps system-extension issues to and from their codes, and
 * answers small questions about a view snapshot. The counting methods scan the snapshot's vectors
 * on every call and store nothing, so they cannot drift from the rows.
 */
#include "features/nopay/home/nopay_home_view.h"

#include <algorithm>
#include <array>

namespace quelvo {

std::string toString(NopayHomeStage stage) {
  // The names follow the enum's declaration order: running is position 3 and reads names[3]. A new
  // stage needs its name at the same position, and a value past the end makes at() throw.
  static const std::array<const char*, 9> names = {"hidden",  "offer",   "picking",
                                                   "running", "vpnOff",  "failed",
                                                   "offline", "apiDown", "returnWindow"};
  return std::string("NopayHomeStage.") + names.at(static_cast<size_t>(stage));
}

std::string toString(NopayTunnelLook look) {
  static const std::array<const char*, 4> names = {"idle", "connecting", "connected",
                                                   "disconnecting"};
  return std::string("NopayTunnelLook.") + names.at(static_cast<size_t>(look));
}

std::string toString(NopayChipState state) {
  static const std::array<const char*, 5> names = {"pending", "ok", "failed", "applied",
                                                   "unverified"};
  return std::string("NopayChipState.") + names.at(static_cast<size_t>(state));
}

std::string nopaySysextWire(NopaySysextIssue issue) {
  return issue == NopaySysextIssue::approval ? "sysext_approval" : "sysext_location";
}

std::optional<NopaySysextIssue> nopaySysextOfCode(const std::optional<std::string>& code) {
  if (!code) return std::nullopt;
  if (*code == "sysext_approval" || *code == "SYSTEM_EXTENSION_APPROVAL_REQUIRED") {
    return NopaySysextIssue::approval;
  }
  if (*code == "sysext_location" || *code == "SYSTEM_EXTENSION_APP_LOCATION") {
    return NopaySysextIssue::location;
  }
  return std::nullopt;
}

int NopayPickView::checked() const {
  // The lambda returns the optional itself, which tests true once it holds an answer, so a probe
  // that answered false still counts.
  return static_cast<int>(
      std::count_if(probes.begin(), probes.end(), [](const NopayProbeRow& r) { return r.ok; }));
}

int NopayPickView::singlesAnswered() const {
  return static_cast<int>(std::count_if(probes.begin(), probes.end(), [](const NopayProbeRow& r) {
    return r.kind == "single" && r.ok.value_or(false);
  }));
}

bool NopayHomeView::isPair() const { return entryPlace && !entryPlace->isEmpty(); }

// The pointer leads into chips, so it is good only while that vector lives unchanged.
const NopayChip* NopayHomeView::firstFailed() const {
  auto it = std::find_if(chips.begin(), chips.end(),
                         [](const NopayChip& c) { return c.state == NopayChipState::failed; });
  return it == chips.end() ? nullptr : &*it;
}

int NopayHomeView::chipsOk() const {
  return static_cast<int>(std::count_if(chips.begin(), chips.end(), [](const NopayChip& c) {
    return c.state == NopayChipState::ok || c.state == NopayChipState::applied;
  }));
}

int NopayHomeView::chipsDone() const {
  // Failed and unverified count as done: ok, applied, unverified and pending give chipsDone 3 but
  // chipsOk 2.
  return static_cast<int>(std::count_if(chips.begin(), chips.end(), [](const NopayChip& c) {
    return c.state != NopayChipState::pending;
  }));
}

const NopayHomeView& nopayHiddenView() {
  static const NopayHomeView hidden{};
  return hidden;
}

}  // namespace quelvo
