// A seed account whose servers are busy: the first one began a restart 30 s before the simulator
// started (it ends within the time a restart is said to take), the second is still being set up
// while a server of its sibling region is ready.
#include <chrono>
#include <ctime>

#include "fakes/iso_time.h"
#include "seed.h"

namespace quelvo::sim {
namespace {

using nlohmann::json;

std::string seedBusyMinutesAgo(int minutes) {
  return fakes::isoTime(std::chrono::system_clock::now() - std::chrono::minutes(minutes));
}

}  // namespace

void seedBusyAccount(SimWorld& world) {
  const auto demo = world.account(kDemoEmail);
  if (!demo || !demo->services.is_array() || demo->services.empty()) return;
  json restarting = demo->services.front();
  restarting["id"] = "1701";
  restarting["label"] = "Busy";
  json queued = demo->services.front();
  queued["id"] = "1702";
  queued["label"] = "Queued";
  queued["config_base64"] = "";
  queued["protocols"] = json::array();
  queued["protocol_id"] = nullptr;
  queued["selected_protocol_id"] = nullptr;
  queued["provisioning"] = {{"started_at", seedBusyMinutesAgo(3)},
                            {"eta_seconds", 900},
                            {"overdue_after_seconds", 1800},
                            {"sibling_ready_available", true},
                            {"sibling_region", "de-fra"}};
  json info = demo->info;
  if (info.is_object() && info.contains("email")) info["email"] = kBusyEmail;
  if (info.is_object() && info.contains("client_id")) info["client_id"] = "client-busy-1";
  world.addAccount({.email = kBusyEmail,
                    .password = kDemoPassword,
                    .clientId = "client-busy-1",
                    .info = info,
                    .services = json::array({restarting, queued})});
  world.startOperation(kBusyEmail, "1701",
                       {.kind = "restart",
                        .runFor = simOperationTime(kSimRestartTakes),
                        .begunAgo = std::chrono::seconds(30)});
}

}  // namespace quelvo::sim
