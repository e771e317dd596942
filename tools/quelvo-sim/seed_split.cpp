// A seed account whose split routing is in trouble: its exit 1486 is down (its traffic leaves
// through the entry 1485 now) and its configuration still sends a rule to 1499, a service the
// account no longer holds. Its last rule blocks a few ad hosts. The entry also offers the premium
// protocol, whose tunnel hands the blocked-site history to the client; its numeric client id is
// what the daemon binds that custody to. Its premium protocol carries the enrolment descriptor,
// since split routing connects through that protocol only.
#include <glib.h>

#include "seed.h"

namespace quelvo::sim {
namespace {

std::string base64(const std::string& text) {
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string out = b;
  g_free(b);
  return out;
}

}  // namespace

nlohmann::json seedKestrixProtocol() {
  return {{"id", "quelvo-kestrix"},
          {"name", "QuelvoVPN KESTRIX"},
          {"client_protocol", "quelvo-kestrix"},
          {"artefacts",
           {{"config_json", base64(nlohmann::json{{"protocol", "quelvo-kestrix"},
                                                  {"profile_schema_version", 1},
                                                  {"enrollment_required", true}}
                                       .dump())}}}};
}

nlohmann::json seedSplitConfig() {
  using nlohmann::json;
  return {
      {"revision", 5},
      {"entry_service_id", "1485"},
      {"others", "direct"},
      {"presets",
       {{{"id", "country:RU"},
         {"name", "Russia"},
         {"networks", json::array()},
         {"domains", json::array()}},
        {{"id", "custom:streaming"},
         {"name", "Streaming"},
         {"networks", json::array()},
         {"domains", {"netflix.com", "youtube.com"}}},
        {{"id", "custom:work"},
         {"name", "Work"},
         {"networks", json::array()},
         {"domains", {"intranet.example.com"}}},
        {{"id", "custom:ads"},
         {"name", "Ads and trackers"},
         {"networks", json::array()},
         {"domains", {"ads.example.com", "tracker.example.net", "pixel.example.org"}}}}},
      {"rules",
       {{{"preset_id", "country:RU"}, {"destination", "direct"}},
        {{"preset_id", "custom:streaming"}, {"destination", "1486"}},
        {{"preset_id", "custom:work"}, {"destination", "1499"}},
        {{"preset_id", "custom:ads"}, {"destination", "block"}}}},
  };
}

void seedSplitAccount(SimWorld& world) {
  const auto demo = world.account(kDemoEmail);
  if (!demo || !demo->services.is_array() || demo->services.size() < 2) return;
  nlohmann::json entry = demo->services[0];  // 1485, Amsterdam
  nlohmann::json exit = demo->services[1];   // 1486, Frankfurt
  entry["split_tunneling"] = true;
  if (entry["protocols"].is_array()) entry["protocols"].push_back(seedKestrixProtocol());
  exit["split_exit"] = {{"state", "down"}, {"entry", "1485"}, {"via", "1485"}};
  nlohmann::json info = demo->info;
  if (info.is_object()) {
    info["email"] = kSplitEmail;
    info["client_id"] = "7001";
    info["services_count"] = 2;
  }
  world.addAccount({.email = kSplitEmail,
                    .password = kDemoPassword,
                    .clientId = "7001",
                    .info = info,
                    .services = nlohmann::json::array({entry, exit})});
}

}  // namespace quelvo::sim
