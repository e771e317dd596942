#pragma once
// What the flows and the picking page use of a built trial beyond the engine's interface: the
// controller's idle test and pick cancel, the attempt registry, the failure marks of the last
// start and the held offer's disclosure. The inert engine has none of it.
#include <memory>
#include <optional>
#include <string>

#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/home/nopay_home_view.h"
#include "features/nopay/models/nopay_json.h"

namespace quelvo {

class NopayLiveSide {
 public:
  virtual ~NopayLiveSide() = default;
  // No trial active or paused, and no start or pick under way.
  virtual bool idle() const = 0;
  // Every event of the attempt carries its id from now on.
  virtual void beginAttempt(const std::string& attemptId) = 0;
  // Before a retry: forgets what the failed start pinned and tells the listeners.
  virtual void clearFailure() = 0;
  virtual std::optional<NopaySysextIssue> sysextIssue() const = 0;
  // Ends the running pick as cancelled.
  virtual void cancelPick() = 0;
  // The held offer's disclosure properties now; none without an offer.
  virtual std::optional<NopayJson> disclosure() const = 0;
};

// The live side of the engine; none for the inert engine. An engine that is itself a
// NopayLiveSide (a test's) answers itself.
std::shared_ptr<NopayLiveSide> nopayLiveSide(NopayEngine& engine);

}  // namespace quelvo
