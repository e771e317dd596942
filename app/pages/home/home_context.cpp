/*
 * Takes snapshots of the session and of home's counters and later tells whether they still hold.
 * Work captures one before its first wait and compares it afterwards, so a late answer cannot act
 * for another account or selection. The adopt helpers let an operation accept its own counter
 * step.
 */
#include "pages/home/home_context.h"

#include "services/my_api/my_api.h"

namespace quelvo {

std::shared_ptr<const HomeErrorOrigin> HomeErrorOrigin::capture(bool silent) {
  return std::make_shared<const HomeErrorOrigin>(
      HomeErrorOrigin{MyAPI::captureAccountRequestScope(), MyAPI::auth(), silent,
                      MyAPI::accountRevision().value(), homeTokenOwner()});
}

// Signing in or out since the capture fails at once. The scope is then asked in the way that fits
// a signed-in or a signed-out session.
bool HomeErrorOrigin::isCurrent() const {
  if (signedIn != MyAPI::auth()) return false;
  if (MyAPI::accountRevision().value() != accountRevision || homeTokenOwner() != tokenOwner) {
    return false;
  }
  return signedIn ? scope.isCurrent() : scope.isCurrentNativeSession();
}

std::string homeTokenOwner() { return MyAPI::accountKey().value_or(""); }

HomeOwnership HomeOwnership::capture(HomeContext& context) {
  auto& m = context.model();
  HomeOwnership o;
  o.alive = context.alive();
  o.connectOperation = m.connect._connectOperation;
  o.connectGeneration = context.engine().connectGeneration();
  o.accountRevision = MyAPI::accountRevision().value();
  o.owner = homeTokenOwner();
  o.signedIn = MyAPI::auth();
  if (m.selection._selectedService) o.selectedServiceId = m.selection._selectedService->id;
  o.selectedProtocol = m.connect._selectedProtocol;
  o.tunnelChangeSerial = m.connect._tunnelChangeSerial;
  return o;
}

bool HomeOwnership::accountCurrent() const {
  return bool(alive) && MyAPI::accountRevision().value() == accountRevision &&
         homeTokenOwner() == owner && MyAPI::auth() == signedIn;
}

bool HomeOwnership::current(HomeContext& context) const {
  // The page first: after dispose the context is gone.
  if (!accountCurrent()) return false;
  auto& m = context.model();
  const auto& selected = m.selection._selectedService;
  // Compares ids, so a reloaded service with the same id still matches, and no selection matches
  // only no selection.
  const std::optional<std::string> selectedId =
      selected ? std::optional<std::string>(selected->id) : std::nullopt;
  return m.connect._connectOperation == connectOperation &&
         context.engine().connectGeneration() == connectGeneration &&
         selectedId == selectedServiceId && m.connect._selectedProtocol == selectedProtocol &&
         m.connect._tunnelChangeSerial == tunnelChangeSerial;
}

// With own at 4, 5 is adopted and 6 refused; 4 passes only under sameOrNext. A refusal leaves own
// unchanged.
bool adoptIntent(int64_t& own, int64_t seen, IntentStep rule) {
  if (seen != own + 1 && (rule == IntentStep::nextOnly || seen != own)) return false;
  own = seen;
  return true;
}

bool adoptOperation(int64_t& own, int64_t seen) {
  if (seen != own + 1) return false;
  own = seen;
  return true;
}

}  // namespace quelvo
