#pragma once
// The self-updater's whole state as one immutable value that screens draw and act on.
#include <cstdint>
#include <optional>
#include <string>

#include "services/update/update_failure.h"
#include "services/update_offer/update_offer.h"

namespace quelvo {

enum class UpdatePhase {
  idle,
  checking,
  upToDate,
  available,
  downloading,
  ready,
  installing,
  failed
};
enum class UpdateTrigger { autoCheck, manual, menu };
enum class UpdateInstallMethod {
  innoSilent,
  macReplace,
  macOpenDmg,
  linuxRepoCommand,
  linuxPackage
};

// Names as events and records write them ("upToDate", "auto", "linuxPackage").
const char* updatePhaseName(UpdatePhase phase);
const char* updateTriggerName(UpdateTrigger trigger);
const char* updateInstallMethodName(UpdateInstallMethod method);

// The fields a copyWith replaces; an absent one is kept (except failure, see UpdateState).
struct UpdateStateChange {
  std::optional<bool> dismissed;
  std::optional<std::string> failedStep;
  std::optional<UpdateFailure> failure;
  std::optional<std::string> linuxCommand;
  std::optional<UpdateInstallMethod> method;
  std::optional<UpdateOffer> offer;
  std::optional<std::string> packagePath;
  std::optional<UpdatePhase> phase;
  std::optional<int64_t> received;
  std::optional<int64_t> total;
  std::optional<UpdateTrigger> trigger;
  std::optional<bool> vpnConnected;
};

struct UpdateState {
  UpdatePhase phase = UpdatePhase::idle;
  std::optional<UpdateOffer> offer;
  UpdateTrigger trigger = UpdateTrigger::autoCheck;
  int64_t received = 0;
  int64_t total = 0;
  std::optional<UpdateFailure> failure;
  std::optional<std::string> failedStep;  // "check", "download" or "install"
  std::optional<UpdateInstallMethod> method;
  std::optional<std::string> linuxCommand;
  std::optional<std::string> packagePath;
  bool vpnConnected = false;
  bool installsInApp = false;
  bool dismissed = false;

  // received / total clamped to 0..1 when total is 1 or more.
  std::optional<double> progress() const;
  // A given value replaces its field. An absent failure clears failure and failedStep; a given
  // one sets failedStep to the given step or keeps the old one. installsInApp is always kept.
  UpdateState copyWith(const UpdateStateChange& change) const;
  std::string describe() const;

  bool operator==(const UpdateState&) const = default;
};

}  // namespace quelvo
