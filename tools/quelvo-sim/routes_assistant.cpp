// The assistant: a scripted Oskel per account. The demo account starts with a short conversation
// that proposes a connect and a support ticket; new messages with "support", "connect",
// "disconnect", "protocol", "order" or "transactions" get matching proposals, and an order's
// confirm answers with a link to the simulator's pay page. Screens open from "my server"
// (Amsterdam's settings), "plans" (a year in Berlin), "locations", "fastest", "exits" (the
// location split), "my account" and "restore".
#include <memory>
#include <mutex>
#include <string>

#include "fakes/assistant_routes.h"
#include "seed.h"
#include "sim_routes.h"

QUELVO_SIM_ROUTES(assistant) {
  auto data = std::make_shared<quelvo::fakes::AssistantFakeData>();
  const quelvo::sim::SimContext* context = &sim;
  data->paymentUrl = [context](const std::string& order) { return context->payUrl(order); };
  // The protocol the account's first service runs.
  data->protocolOf = [context](const std::string& email) {
    const auto account = context->world.account(email);
    if (!account || !account->services.is_array() || account->services.empty())
      return std::string();
    const auto& first = account->services.front();
    const auto& selected = first.value("selected_protocol_id", nlohmann::json());
    return selected.is_string() ? selected.get<std::string>() : std::string();
  };
  {
    std::lock_guard lock(data->mu);
    auto& demo = data->of(quelvo::sim::kDemoEmail);
    quelvo::fakes::assistantFakeConverse(demo, "Hi Oskel, my VPN will not connect", "seed-1");
    quelvo::fakes::assistantFakeConverse(demo, "Can support help me?", "seed-2");
  }
  quelvo::fakes::installAssistantRoutes(
      sim.backend, data, [&world = sim.world](const quelvo::fakes::FakeRequest& r) {
        const auto session = world.sessionForBearer(r);
        const auto account = session ? world.accountOf(*session) : std::nullopt;
        return account ? account->email : std::string();
      });
}
