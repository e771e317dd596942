/*
 * Records what the page, the account and the engine looked like when a run began, and answers
 * later whether that still holds. The tests build on each other: account and serial first, then
 * the request scope, then selection and protocol, then the engine's intent generation. Steps the
 * run takes itself must be folded into the expected values, through `adoptIntent`, `resync` or the
 * `current...` fields, or they would look like somebody else's.
 */
#include "pages/home/autofix_owner.h"

#include "pages/home/home_context.h"
#include "services/my_api/my_api.h"

namespace quelvo {

HomeAutofixOwner::HomeAutofixOwner(HomeContext& page, DisconnectSource source,
                                   AccountRequestScope scope)
    : source(source), scope(std::move(scope)), page_(&page), alive_(page.alive()) {}

std::shared_ptr<HomeAutofixOwner> HomeAutofixOwner::create(HomeContext& page,
                                                           DisconnectSource source) {
  auto& m = page.model();
  std::shared_ptr<HomeAutofixOwner> owner(
      new HomeAutofixOwner(page, source, MyAPI::captureAccountRequestScope()));
  // With the page's serial at 6 this owner takes 7, and an owner still holding 6 fails
  // `accountUnchanged` from here on.
  owner->serial = ++m.connect._userActionSerial;
  owner->revision = MyAPI::accountRevision().value();
  owner->tokenOwner = homeTokenOwner();
  if (const auto& selected = m.selection._selectedService) {
    owner->startServiceId = selected->id;
    owner->currentServiceId = selected->id;
  }
  owner->startProtocol = m.connect._selectedProtocol;
  owner->currentProtocol = owner->startProtocol;
  owner->intent = page.engine().connectGeneration();
  // The test handed over compares against the fields filled in above, so those come first.
  owner->stop = page.engine().captureCurrentConditionalStop(owner->contextTunnelTest(),
                                                            owner->startServiceId, source);
  return owner;
}

bool HomeAutofixOwner::accountUnchanged() const {
  // `page_` is a raw pointer, so the mounted test has to precede any use of it.
  if (!alive_) return false;
  return page_->model().connect._userActionSerial == serial &&
         MyAPI::accountRevision().value() == revision && homeTokenOwner() == tokenOwner;
}

bool HomeAutofixOwner::contextCurrent() const {
  if (!sameFlow()) return false;
  const auto& m = page_->model();
  const auto& selected = m.selection._selectedService;
  const std::optional<std::string> selectedId =
      selected ? std::optional<std::string>(selected->id) : std::nullopt;
  return selectedId == currentServiceId && m.connect._selectedProtocol == currentProtocol;
}

bool HomeAutofixOwner::current() const {
  return contextCurrent() && page_->engine().connectGeneration() == intent;
}

bool HomeAutofixOwner::sameFlow() const { return accountUnchanged() && scope.isCurrent(); }

void HomeAutofixOwner::adoptIntent(int64_t generation) {
  if (!accountUnchanged()) return;
  // Expecting 4, the run takes 5 but not 6, so a foreign step still shows as a mismatch in
  // `current()`.
  quelvo::adoptIntent(intent, generation, IntentStep::nextOnly);
}

bool HomeAutofixOwner::resync() {
  // Unlike `adoptIntent` this accepts a jump of any size, which is why the whole context must hold
  // first.
  if (!contextCurrent()) return false;
  intent = page_->engine().connectGeneration();
  return true;
}

OwnerCheck HomeAutofixOwner::currentTest() const {
  return [weak = weak_from_this()] {
    const auto owner = weak.lock();
    return owner && owner->current();
  };
}

OwnerCheck HomeAutofixOwner::contextTest() const {
  return [weak = weak_from_this()] {
    const auto owner = weak.lock();
    return owner && owner->contextCurrent();
  };
}

TunnelTest HomeAutofixOwner::contextTunnelTest() const {
  // A destroyed owner answers false, not nullopt.
  return [weak = weak_from_this()]() -> std::optional<bool> {
    const auto owner = weak.lock();
    return owner && owner->contextCurrent();
  };
}

AdoptNumber HomeAutofixOwner::intentAdopter() {
  return [weak = weak_from_this()](int64_t generation) {
    if (const auto owner = weak.lock()) owner->adoptIntent(generation);
  };
}

}  // namespace quelvo
