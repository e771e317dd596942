// The inbox: announcements and server notifications per account, with read marks and
// mark-all-read. The demo account starts with a release note, a call to action, a suspended-service
// offer, server notifications about its own services and one hidden announcement; the unpaid
// account, with the unread notice of its order's failed payment; every other account starts empty.
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "fakes/inbox_routes.h"
#include "fakes/iso_time.h"
#include "seed.h"
#include "sim_routes.h"
#include "sim_time.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::InboxFakeData;

std::string simInboxAgo(std::chrono::hours ago) {
  return quelvo::fakes::isoTime(std::chrono::system_clock::now() - ago);
}

// "Your Tokyo VPN ends in 17 days" on the 2nd of a month whose 19th it is paid until.
std::string simInboxEndsIn(const std::string& city, const std::string& paidUntil) {
  const int left = quelvo::sim::daysUntil(paidUntil, std::chrono::system_clock::now()).value_or(0);
  const std::string vpn = "Your " + city + " VPN ";
  if (left < 0) return vpn + "has ended";
  if (left == 0) return vpn + "ends today";
  if (left == 1) return vpn + "ends tomorrow";
  return vpn + "ends in " + std::to_string(left) + " days";
}

void simInboxSeedDemo(InboxFakeData& data) {
  using quelvo::fakes::inboxAnnouncementRow;
  using quelvo::fakes::inboxNotificationRow;
  using std::chrono::hours;
  auto& demo = data.of(quelvo::sim::kDemoEmail);

  auto popup = inboxAnnouncementRow(301, "New locations in Asia", simInboxAgo(hours(2)));
  // Not a popup: the desktop program's tests drive home through its accessibility tree, which a
  // modal popup would cover.
  popup["kind"] = "release";
  popup["body"] = "Tokyo, Seoul and Singapore are now available on every plan.";
  auto cta = inboxAnnouncementRow(302, "Share your VPN with family", simInboxAgo(hours(26)));
  cta["kind"] = "promo";
  cta["body"] = "Shared plans let up to five people use one subscription.";
  cta["cta_label"] = "See shared plans";
  cta["cta_url"] = "quelvovpn://buy?plan=shared";
  auto restore = inboxAnnouncementRow(303, "Bring your server back", simInboxAgo(hours(50)));
  restore["slug"] = "vpn-restore-suspended-2025";
  restore["body"] = "Your suspended server keeps its address for a few more days.";
  auto maintenance =
      inboxAnnouncementRow(304, "Planned maintenance", simInboxAgo(hours(24 * 6)), true,
                           "Servers in Frankfurt restart on Sunday between 02:00 and 03:00 UTC. "
                           "Connections resume on their own.");
  maintenance["kind"] = "maintenance";
  demo.announcements = {popup, cta, restore, maintenance};
  auto archived =
      inboxAnnouncementRow(305, "Holiday support hours", simInboxAgo(hours(24 * 20)), true);
  archived["kind"] = "news";
  archived["body"] = "Support answers within a day during the holidays.";
  demo.hiddenAnnouncements = {archived};

  // The services named are the demo's own: Amsterdam (1485) and Tokyo (1488). The days left
  // are counted to the day Tokyo is paid until, as its body names it.
  auto renewal = inboxNotificationRow(
      401, simInboxEndsIn("Tokyo", quelvo::sim::kSeedPaidUntil), simInboxAgo(hours(5)), false,
      "Tokyo, Japan is paid until " + quelvo::sim::monthAndDay(quelvo::sim::kSeedPaidUntil) +
          ". Renew it to keep its address.");
  renewal["key"] = "renewal_due_soon";
  renewal["category"] = "renewal";
  renewal["service_id"] = "1488";
  renewal["payload"] = "service_renewal:1488";
  auto ticket = inboxNotificationRow(402, "Support replied to your ticket", simInboxAgo(hours(30)),
                                     false, "Ticket S00005012 has a new reply from support.");
  ticket["key"] = "support_reply";
  ticket["category"] = "support";
  ticket["payload"] = "support_ticket:S00005012";
  // Its tap opens the change of IP for a blocked address, as this notice says.
  auto changeIp = inboxNotificationRow(
      403, "Your Amsterdam VPN's address seems blocked", simInboxAgo(hours(72)), false,
      "Sites or your network seem to block the address of your Amsterdam VPN. Give it a new IP "
      "address: the VPN is back within a minute.");
  changeIp["key"] = "change_ip_ready";
  changeIp["category"] = "service";
  changeIp["service_id"] = "1485";
  changeIp["payload"] = "change_ip:1485";
  auto plain = inboxNotificationRow(
      404, "Welcome to QuelvoVPN", simInboxAgo(hours(24 * 10)), true,
      "Your account is ready. Pick a location on home and connect in one click.");
  auto confirm = inboxNotificationRow(405, "Confirm the assistant's change", simInboxAgo(hours(8)));
  confirm["key"] = "agent_proposal";
  confirm["category"] = "service";
  confirm["body"] = "The assistant proposes to switch your server to the Kestrix protocol.";
  confirm["payload"] = "agent_confirm_id:77";
  auto vpn = inboxNotificationRow(406, "Your server in Tokyo is ready", simInboxAgo(hours(12)),
                                  true, "Tokyo, Japan is set up. Connect to it from home.");
  vpn["key"] = "service_ready";
  vpn["category"] = "service";
  vpn["service_id"] = "1488";
  vpn["payload"] = "vpn:1488";
  auto payment = inboxNotificationRow(
      407, "Your payment did not go through", simInboxAgo(hours(40)), true,
      "The order for Warsaw, Poland is still unpaid. Pay it to start the VPN.");
  payment["key"] = "payment_failed";
  payment["category"] = "payment";
  payment["payload"] = "";
  demo.notifications = {renewal, ticket, changeIp, plain, confirm, vpn, payment};
}

// The notice names the order's VPN, so its button pays that very order.
void simInboxSeedUnpaid(InboxFakeData& data) {
  auto failed = quelvo::fakes::inboxNotificationRow(
      451, "Your shared VPN order is not paid yet", simInboxAgo(std::chrono::hours(20)), false,
      "The payment for Berlin and Amsterdam expired before it was confirmed. Pay the order to "
      "start both VPNs.");
  failed["key"] = "order_unpaid_day2";
  failed["category"] = "payment";
  failed["service_id"] = "1601";
  failed["payload"] = "";
  data.of(quelvo::sim::kUnpaidEmail).notifications = nlohmann::json::array({failed});
}

}  // namespace

QUELVO_SIM_ROUTES(inbox) {
  auto data = std::make_shared<InboxFakeData>();
  simInboxSeedDemo(*data);
  simInboxSeedUnpaid(*data);
  quelvo::fakes::installInboxRoutes(sim.backend, data, [&world = sim.world](const FakeRequest& r) {
    const auto session = world.sessionForBearer(r);
    const auto account = session ? world.accountOf(*session) : std::nullopt;
    return account ? account->email : std::string();
  });
}
