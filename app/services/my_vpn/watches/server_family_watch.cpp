/*
 * Compares the active service's address family across successive service lists and calls the
 * change action once a different family has held for two settled lists in a row. noteConnected
 * sets the family to compare with; observe does the comparing and keeps the first differing
 * sighting in pendingFamily_. A missing, unsettled or unchanged service clears that sighting, so a
 * single odd list does not trigger the action.
 */
#include "services/my_vpn/watches/server_family_watch.h"

#include <algorithm>

#include "foundation/cancellation.h"
#include "models/lenient_text.h"

namespace quelvo {

std::string ServerFamilyWatch::familyOf(const ActiveService& service) {
  return trimText(service.ipv6.value_or("")).empty() ? "ipv4-only" : "ipv6";
}

void ServerFamilyWatch::noteConnected(const ActiveService& service) {
  serviceId_ = service.id;
  family_ = familyOf(service);
  pendingFamily_.reset();
}

Task<void> ServerFamilyWatch::observe(std::optional<std::string> activeServiceId,
                                      ActiveServiceList services) {
  auto self = shared_from_this();
  if (!activeServiceId) {
    pendingFamily_.reset();
    co_return;
  }
  if (busy_) co_return;
  const auto it = std::find_if(services.begin(), services.end(), [&](const ActiveServicePtr& s) {
    return s && s->id == *activeServiceId;
  });
  const ActiveServicePtr listed = it == services.end() ? nullptr : *it;
  const bool settled = listed && !listed->operation && !listed->provisioning &&
                       (std::any_of(listed->protocols.begin(), listed->protocols.end(),
                                    [](const ServiceProtocol& p) { return p.hasAnyArtefact(); }) ||
                        (listed->configBase64 && !listed->configBase64->empty()));
  if (!settled) {
    pendingFamily_.reset();
    co_return;
  }
  const std::string family = familyOf(*listed);
  // A service without a baseline here only sets one; no action follows from its first list.
  if (serviceId_ != *activeServiceId || !family_) {
    serviceId_ = *activeServiceId;
    family_ = family;
    pendingFamily_.reset();
    co_return;
  }
  if (family == *family_) {
    pendingFamily_.reset();
  } else if (pendingFamily_ == family) {
    pendingFamily_.reset();
    busy_ = true;
    bool changed = false;
    try {
      Task<bool> acting = change_(*activeServiceId);
      changed = co_await acting;
    } catch (...) {
      rethrowIfCancelled();
    }
    // A false result keeps the old family_, and as the pending value is already cleared, two more
    // differing lists are needed before another try.
    if (changed) family_ = family;
    busy_ = false;
  } else {
    pendingFamily_ = family;
  }
}

}  // namespace quelvo
