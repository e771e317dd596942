// A service's subscription link for the outside proxy app "Happ": every paid service of an
// account has a link with two devices and a routes summary; a free service (and the id "free")
// is refused as paid only. A rotation hands out a new link, an unlink drops the device.
#include <glib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

struct SubLink {
  int version = 1;
  json devices = json::array(
      {{{"id", 11},
        {"device_os", "Android"},
        {"os_version", "14"},
        {"device_model", "Pixel 8"},
        {"last_seen_at", "2026-12-18T09:30:00Z"}},
       {{"id", 12}, {"device_os", "iOS"}, {"os_version", "18.1"}, {"device_model", ""}}});
};

struct HappState {
  std::mutex mu;
  std::map<std::string, SubLink> links;  // by e-mail + "/" + service id
};

FakeResponse routesHappRefused(int status, const std::string& message, const std::string& code) {
  return FakeResponse::json(status, {{"status", "error"}, {"message", message}, {"error", code}});
}

const json kFreeService = {{"id", "free"}, {"vpn_tier", "free"}};

// The account's service of that id ("free": the free VPN every account may have), or null.
const json* serviceOf(const SimAccount& account, const std::string& id) {
  if (id == "free") return &kFreeService;
  if (!account.services.is_array()) return nullptr;
  for (const auto& s : account.services) {
    if (s.is_object() && s.value("id", json()).dump() == json(id).dump()) return &s;
  }
  return nullptr;
}

bool isFree(const json& service) {
  return service.value("vpn_tier", "") == "free" || service.value("service_tier", "") == "free";
}

// The upgrade to all routes pays on the simulator's pay page; once paid the link has them.
std::string happUpgradeInvoice(const std::string& email, const std::string& serviceId) {
  std::string owner;
  for (char c : email) owner += g_ascii_isalnum(c) ? c : '-';
  return "happ-x2-" + serviceId + "-" + owner.substr(0, 32);
}

json linkData(const quelvo::sim::SimContext& sim, const std::string& email,
              const std::string& serviceId, const SubLink& link) {
  const std::string upgrade = happUpgradeInvoice(email, serviceId);
  const bool upgraded = sim.world.invoicePaid(upgrade);
  const std::string token = "sim-" + serviceId + "-v" + std::to_string(link.version);
  const std::string subUrl = "https://sub.quelvovpn.test/s/" + token;
  return {{"service_id", serviceId},
          {"token", token},
          {"token_version", link.version},
          {"sub_url", subUrl},
          {"happ_url", subUrl},
          {"happ_deeplink", "happ://add/" + subUrl},
          {"multi_route_x2", upgraded},
          {"can_upgrade_x2", !upgraded},
          {"hwid_limit", 3},
          {"hwid_used", link.devices.size()},
          {"devices", link.devices},
          {"routes_summary",
           {{"entry_cities", {"mow", "led"}}, {"exit_countries", {"nl", "de", "us"}}}},
          {"upgrade_checkout_url", upgraded ? json(nullptr) : json(sim.payUrl(upgrade))}};
}

}  // namespace

QUELVO_SIM_ROUTES(happ) {
  auto st = std::make_shared<HappState>();
  // The answer for a service of the signed-in account, or its refusal.
  using Serve =
      std::function<FakeResponse(const std::string& id, const std::string& email, SubLink&)>;
  const auto withLink = [st](Serve serve) {
    return [st, serve](const FakeRequest& r, const SimSession&, const SimAccount& account) {
      const std::string id = r.pathParam("id").value_or("");
      const json* service = serviceOf(account, id);
      if (service == nullptr)
        return routesHappRefused(404, "Service not found", "service_not_found");
      if (isFree(*service)) {
        return routesHappRefused(403, "Happ is available on paid VPNs", "sub_link_paid_only");
      }
      std::lock_guard lock(st->mu);
      return serve(id, account.email, st->links[account.email + "/" + id]);
    };
  };
  sim.backend.on(
      "GET", "/services/{id}/sub-link",
      sim.signedIn(withLink([&sim](const std::string& id, const std::string& email, SubLink& link) {
        return FakeResponse::success(linkData(sim, email, id, link));
      })));
  sim.backend.on(
      "POST", "/services/{id}/sub-link/rotate",
      sim.signedIn(withLink([&sim](const std::string& id, const std::string& email, SubLink& link) {
        ++link.version;
        return FakeResponse::success(linkData(sim, email, id, link));
      })));
  sim.backend.on(
      "DELETE", "/services/{id}/sub-link/devices/{device}",
      sim.signedIn([withLink](const FakeRequest& r, const SimSession& s, const SimAccount& a) {
        const std::string device = r.pathParam("device").value_or("");
        return withLink([device](const std::string&, const std::string&, SubLink& link) {
          json kept = json::array();
          bool found = false;
          for (const auto& d : link.devices) {
            if (std::to_string(d.value("id", 0)) == device) {
              found = true;
            } else {
              kept.push_back(d);
            }
          }
          if (!found) return routesHappRefused(404, "Device not found", "device_not_found");
          link.devices = kept;
          return FakeResponse::text(204, "");
        })(r, s, a);
      }));
}
