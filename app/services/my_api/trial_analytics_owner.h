#pragma once
// The owner of the account telemetry queue: none while signed out; else the owner the last trial
// offer answer confirmed at the current account revision; else the access token's "client_id";
// else none (events then wait as pending until the owner is known).
#include <cstdint>
#include <optional>
#include <string>

namespace quelvo {

std::optional<std::string> trialAnalyticsOwner();
// Calls other than the gateway trial offer (which GatewayTrialOfferApi keeps) tell the owner their
// answer carried, with the revision they asked at.
void noteTrialOfferOwner(std::string owner, int64_t accountRevision);
void resetTrialOfferOwnerForTest();

}  // namespace quelvo
