/*
 * Turns update states into text and derives new ones. Names are looked up in constant tables with
 * a fallback, and copyWith() returns a changed copy while the original stays as it is.
 */
#include "services/update/update_state.h"

#include <fmt/core.h>

#include <algorithm>

#include "models/wire_name_table.h"

namespace quelvo {
namespace {

constexpr MemberNames<8> kPhaseNames{"idle",        "checking", "upToDate",   "available",
                                     "downloading", "ready",    "installing", "failed"};
constexpr MemberNames<5> kInstallMethodNames{"innoSilent", "macReplace", "macOpenDmg",
                                             "linuxRepoCommand", "linuxPackage"};
constexpr WireNameTable<UpdateTrigger, 3> kTriggerNames{{
    {UpdateTrigger::autoCheck, "auto"},
    {UpdateTrigger::manual, "manual"},
    {UpdateTrigger::menu, "menu"},
}};

}  // namespace

const char* updatePhaseName(UpdatePhase phase) { return memberCName(kPhaseNames, phase, "idle"); }

const char* updateTriggerName(UpdateTrigger trigger) {
  // data() is passed on as a C string, which works because the names are literals and end in a
  // zero byte.
  return wireNameIn(kTriggerNames, trigger).value_or("auto").data();
}

const char* updateInstallMethodName(UpdateInstallMethod method) {
  return memberCName(kInstallMethodNames, method, "linuxPackage");
}

std::optional<double> UpdateState::progress() const {
  // Without a total there is no progress to give; 50 of 200 gives 0.25, and received above total
  // stays at 1.
  if (total < 1) return std::nullopt;
  return std::clamp(double(received) / double(total), 0.0, 1.0);
}

// Absent fields keep their value, so an optional such as offer can be set but not cleared here.
UpdateState UpdateState::copyWith(const UpdateStateChange& c) const {
  UpdateState s = *this;
  if (c.dismissed) s.dismissed = *c.dismissed;
  if (c.linuxCommand) s.linuxCommand = c.linuxCommand;
  if (c.method) s.method = c.method;
  if (c.offer) s.offer = c.offer;
  if (c.packagePath) s.packagePath = c.packagePath;
  if (c.phase) s.phase = *c.phase;
  if (c.received) s.received = *c.received;
  if (c.total) s.total = *c.total;
  if (c.trigger) s.trigger = *c.trigger;
  if (c.vpnConnected) s.vpnConnected = *c.vpnConnected;
  // Failure is the exception: a change without one clears it and its step, so an error does not
  // outlive the next change. A failure without a step keeps the old step.
  if (c.failure) {
    s.failure = c.failure;
    if (c.failedStep) s.failedStep = c.failedStep;
  } else {
    s.failure.reset();
    s.failedStep.reset();
  }
  return s;
}

std::string UpdateState::describe() const {
  return fmt::format(
      "UpdateState(UpdatePhase.{}, {}, UpdateTrigger.{}, {}/{}, {} {}, {})", updatePhaseName(phase),
      offer ? offer->version : "-", updateTriggerName(trigger), received, total,
      failedStep.value_or("-"), failure ? updateFailureKindName(failure->kind()) : "-",
      method ? std::string("UpdateInstallMethod.") + updateInstallMethodName(*method) : "-");
}

}  // namespace quelvo
