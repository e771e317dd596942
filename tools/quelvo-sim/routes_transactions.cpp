// The signed-in account's payment history: what it paid while the simulator runs, newest first,
// then the demo account's three seeded payments (every other account has none of those).
#include <nlohmann/json.hpp>

#include "seed.h"
#include "sim_routes.h"

// Builds the list anew for each request from the account that signedIn passes in, so a payment
// shows as soon as that account carries it.
QUELVO_SIM_ROUTES(transactions) {
  sim.backend.on("GET", "/transactions/history",
                 sim.signedIn([](const quelvo::fakes::FakeRequest&, const quelvo::sim::SimSession&,
                                 const quelvo::sim::SimAccount& account) {
                   // This is a copy, so the seeded rows added below never enter the account's own
                   // payments. Payments that are no list count as none. Their order is kept as it
                   // is, so they must already run from newest to oldest.
                   nlohmann::json list =
                       account.payments.is_array() ? account.payments : nlohmann::json::array();
                   if (account.email == quelvo::sim::kDemoEmail) {
                     // The seeded rows are appended by falling date, November to September, to
                     // keep the history's order.
                     list.push_back({{"id", "tx-3"},
                                     {"amount", "59.99"},
                                     {"currency", "USD"},
                                     {"type", "purchase"},
                                     {"date_added", "2026-11-02 14:21"},
                                     {"status", "completed"}});
                     list.push_back({{"id", "tx-2"},
                                     {"amount", "4.99"},
                                     {"currency", "USD"},
                                     {"type", "renewal"},
                                     {"date_added", "2026-10-02 09:05"},
                                     {"status", "completed"}});
                     list.push_back({{"id", "tx-1"},
                                     {"amount", "4.99"},
                                     {"currency", "USD"},
                                     {"type", "renewal"},
                                     {"date_added", "2026-09-02 09:04"},
                                     {"status", "refunded"}});
                   }
                   // An account without payments gets an empty list, not null.
                   return quelvo::fakes::FakeResponse::success(list);
                 }));
}
