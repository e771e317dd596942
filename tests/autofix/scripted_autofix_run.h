/*
 * Overrides the controller's operations so that each call leaves only a count or a recorded
 * choice, and a test decides what the page shows. The setters write the inherited fields without
 * notifying; script() is the one that tells the listeners. With a page already listening, set the
 * other values first and call script() last, so that one notification covers them all.
 */
#pragma once
// A fixer run that a test scripts: it sets the phase and the state, and counts the operations
// the page's buttons call; the hand-back can be held.
#include <optional>
#include <string>
#include <vector>

#include "features/autofix/autofix_controller.h"

namespace quelvo::autofix_test {

class ScriptedAutofixRun : public AutofixController {
 public:
  ScriptedAutofixRun() : AutofixController("svc-7", {}) {}

  void script(AutofixPhase phase) {
    phase_ = phase;
    notifyListeners();
  }
  void setState(std::optional<AutofixState> s) { state_ = std::move(s); }
  // Leaving out details clears those of an earlier error, since the empty default is assigned too.
  void setError(std::optional<std::string> code, std::optional<int64_t> details = {}) {
    error_ = std::move(code);
    details_ = details;
  }
  void setChoice(std::optional<int64_t> choice) { choice_ = choice; }
  void setFacts(std::optional<AutofixNetworkFacts> facts) { networkFacts_ = std::move(facts); }
  void setCarried(bool carried) { carried_ = carried; }
  void setAttempt(std::string id) { attemptId_ = std::move(id); }
  void setStopFailed(bool failed) { stopFailed_ = failed; }

  void start() override { ++starts; }
  void apply(int64_t choice) override { applied.push_back(choice); }
  void connectWhenReady(bool) override { ++connects; }
  void stopAndReconnect() override { ++stops; }
  // The call is counted even while held. A test must fill holdRestore before the call and complete
  // it later; a call made while it is empty finishes at once.
  Task<void> restoreIfNeeded() override {
    ++restores;
    if (holdRestore) return holdRestore->future();
    return readyTask();
  }

  int starts = 0, connects = 0, stops = 0, restores = 0;
  std::vector<int64_t> applied;
  std::optional<Completer<void>> holdRestore;
};

inline AutofixSolution autofixSolutionOf(AutofixKind kind, bool recommended = false) {
  AutofixSolution s;
  s.kind = kind;
  s.recommended = recommended;
  return s;
}

// The service id equals the one the scripted run is constructed with, so state and controller
// agree.
inline AutofixState autofixStateWith(AutofixSolution solution,
                                     std::vector<AutofixSolution> alternatives = {}) {
  AutofixState s;
  s.fixId = "fix-9";
  s.serviceId = "svc-7";
  s.status = AutofixStatus::ready;
  s.solution = std::move(solution);
  s.alternatives = std::move(alternatives);
  return s;
}

}  // namespace quelvo::autofix_test
