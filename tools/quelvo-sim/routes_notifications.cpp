// The account's notification settings: one record per account, seeded with the defaults; a PUT
// merges what it carries.
#include <memory>
#include <mutex>

#include "fakes/notification_settings_routes.h"
#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::fakes::NotificationSettingsFakeData;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

}  // namespace

QUELVO_SIM_ROUTES(notifications) {
  // Both handlers hold a share of this record store, so it outlives this function and a PUT is
  // seen by the next GET.
  auto data = std::make_shared<NotificationSettingsFakeData>();
  sim.backend.on("GET", "/account/notification-settings",
                 sim.signedIn([data](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   std::lock_guard lock(data->mu);
                   return FakeResponse::success(data->of(a.email));
                 }));
  sim.backend.on("PUT", "/account/notification-settings",
                 sim.signedIn([data](const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   // Held over both the merge and the read back, so the answer cannot mix in
                   // another request's change.
                   std::lock_guard lock(data->mu);
                   if (!data->apply(a.email, r.json()))
                     return FakeResponse::refusal(400, "Invalid settings", "invalid_request");
                   // Answers with the whole record after the merge, not just the fields that were
                   // sent.
                   return FakeResponse::success(data->of(a.email));
                 }));
}
