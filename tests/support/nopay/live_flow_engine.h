#pragma once
// The fake trial engine with a live side, for the flows, the picking page and the location source.
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/nopay/flow_bc/nopay_live_side.h"
#include "support/nopay/fake_nopay_engine.h"

namespace quelvo::testing {

// A fake engine with the live side: starts wait for the test when gated, and the live
// operations are logged with the others.
class LiveFlowEngine : public FakeNopayEngine, public NopayLiveSide {
 public:
  bool idleAnswer = true;
  bool gated = false;
  bool throwOnStart = false;
  std::vector<Completer<NopayStartResult>> gates;
  std::optional<NopaySysextIssue> issue;

  Task<NopayStartResult> start(std::string attemptId, bool otherVpnAccepted) override {
    if (throwOnStart) {
      calls.push_back("start " + attemptId + " (throws)");
      Completer<NopayStartResult> failing;
      failing.completeError(std::make_exception_ptr(std::runtime_error("start failed")));
      return failing.future();
    }
    if (!gated) return FakeNopayEngine::start(std::move(attemptId), otherVpnAccepted);
    calls.push_back("start " + attemptId + (otherVpnAccepted ? " true" : " false"));
    gates.emplace_back();
    return gates.back().future();
  }
  bool idle() const override { return idleAnswer; }
  void beginAttempt(const std::string& id) override { calls.push_back("beginAttempt " + id); }
  void clearFailure() override { calls.push_back("clearFailure"); }
  std::optional<NopaySysextIssue> sysextIssue() const override { return issue; }
  void cancelPick() override { calls.push_back("cancelPick"); }
  std::optional<NopayJson> disclosure() const override {
    return NopayJson{{"price_state", "fresh"}, {"price_one", "5 USD"}};
  }
};

}  // namespace quelvo::testing
