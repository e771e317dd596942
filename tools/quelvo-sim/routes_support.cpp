// The support desk: the demo account starts with an open ticket that support has answered and a
// resolved one; new messages, replies and resolves work as the backend's do, the fifth message
// within a minute answers 429, and a resolve of the ticket marked busy answers 409.
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "fakes/iso_time.h"
#include "fakes/support_routes.h"
#include "seed.h"
#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::SupportFakeData;

std::string simSupportAgo(std::chrono::hours ago) {
  return quelvo::fakes::isoTime(std::chrono::system_clock::now() - ago);
}

void simSupportSeedDemo(SupportFakeData& data) {
  using quelvo::fakes::supportReplyRow;
  using quelvo::fakes::supportTicketRow;
  using std::chrono::hours;
  auto& demo = data.of(quelvo::sim::kDemoEmail);
  auto open = supportTicketRow("S00005012", "open", "connection",
                               "The tunnel drops every evening on my home Wi-Fi.",
                               simSupportAgo(hours(30)));
  open["subject"] = "Tunnel drops in the evening";
  open["replies"].push_back(supportReplyRow(
      9001, "Thanks for writing. Please try the Kestrix protocol in the server settings.",
      simSupportAgo(hours(28))));
  auto done =
      supportTicketRow("S00004870", "closed", "billing", "I was charged twice for the same month.",
                       simSupportAgo(hours(24 * 12)));
  done["subject"] = "Double charge";
  done["replies"].push_back(
      supportReplyRow(8800, "We refunded the second payment; it shows within five days.",
                      simSupportAgo(hours(24 * 11))));
  demo.tickets = {open, done};
}

}  // namespace

QUELVO_SIM_ROUTES(support) {
  auto data = std::make_shared<SupportFakeData>();
  simSupportSeedDemo(*data);
  quelvo::fakes::installSupportRoutes(
      sim.backend, data, [&world = sim.world](const FakeRequest& r) {
        const auto session = world.sessionForBearer(r);
        const auto account = session ? world.accountOf(*session) : std::nullopt;
        return account ? account->email : std::string();
      });
}
