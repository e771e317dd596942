/*
 * Answers the assistant's HTTP routes on a fake backend, keeping each owner's conversation in
 * memory. A posted message is searched for known words, and the actions proposed for them are
 * stored inside the reply in the owner's message list. The confirm, cancel and result routes later
 * find those actions by id in that list and change them in place, so history and export show the
 * new status. Each route first asks ownerOf who is calling, refuses an empty name with 401, and
 * holds the data's mutex while it works on the shared state.
 */
#include "fakes/assistant_routes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <utility>

#include "fakes/fake_backend.h"
#include "fakes/iso_time.h"

namespace quelvo::fakes {
namespace {

// The offset counts from now: zero stamps a message, one hour sets an action's expiry.
std::string assistantFakeTime(std::chrono::seconds from) {
  return isoTime(std::chrono::system_clock::now() + from);
}

// Adds the schema number to the answer, so data must be an object or null. An empty {} arrives as
// null and turns into an object on the assignment, giving just {"schema": 1}.
FakeResponse assistantFakeOk(nlohmann::json data) {
  data["schema"] = 1;
  return FakeResponse::success(data);
}

// Builds a pending action and uses up one number of the owner's counter. Replies and orders draw
// on the same counter: if it stands at 7, a single proposal becomes act-7 and the reply holding it
// msg-8. Numbers are unique within one owner only.
nlohmann::json assistantFakeAction(AssistantFakeOwner& owner, const std::string& kind,
                                   const std::string& title, const std::string& description,
                                   bool confirm, nlohmann::json parameters) {
  return {{"id", "act-" + std::to_string(owner.nextId++)},
          {"kind", kind},
          {"title", title},
          {"description", description},
          {"status", "pending"},
          {"requires_confirmation", confirm},
          {"parameters", std::move(parameters)},
          {"result", nullptr},
          {"expires_at", assistantFakeTime(std::chrono::hours(1))}};
}

// Returns a pointer into the stored messages, so callers edit the action itself and not a copy. It
// holds only while the lock is kept and no message is added or removed. Null means this owner has
// no such action, even if another owner has one with the same id.
nlohmann::json* assistantFakeFind(AssistantFakeOwner& owner, const std::string& id) {
  for (auto& message : owner.messages) {
    for (auto& action : message["actions"]) {
      if (action.value("id", "") == id) return &action;
    }
  }
  return nullptr;
}

std::string assistantFakeLower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of non-ASCII text can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Words are matched as parts of the lower-cased text, so "remove" also triggers "move". Several
// can match, and the actions follow the order of the checks here, not that of the text: "order,
// then support" proposes support first.
nlohmann::json assistantFakeProposals(const std::string& text, AssistantFakeOwner& owner) {
  const std::string lower = assistantFakeLower(text);
  const auto has = [&](const char* word) { return lower.find(word) != std::string::npos; };
  nlohmann::json actions = nlohmann::json::array();
  if (has("support")) {
    actions.push_back(assistantFakeAction(owner, "app_open_screen", "Open support",
                                          "Write to the support team.", false,
                                          {{"screen", "support"}}));
  }
  // "disconnect" contains "connect", so it is tested first and the other is an else. A text with
  // both words proposes only the disconnect.
  if (has("disconnect")) {
    actions.push_back(assistantFakeAction(owner, "app_vpn_disconnect", "Disconnect",
                                          "Stop the VPN on this device.", false,
                                          nlohmann::json::object()));
  } else if (has("connect")) {
    actions.push_back(assistantFakeAction(owner, "app_vpn_connect", "Connect",
                                          "Start the VPN on this device.", false,
                                          nlohmann::json::object()));
  }
  if (has("protocol")) {
    // A switch to a protocol the service does not run already.
    if (owner.protocolInUse == "wireguard") {
      actions.push_back(assistantFakeAction(owner, "app_set_protocol", "Switch to VLESS",
                                            "Use VLESS for this service.", false,
                                            {{"protocol", "vless"}}));
    } else {
      // Reached for every value other than "wireguard", an empty one included.
      actions.push_back(assistantFakeAction(owner, "app_set_protocol", "Switch to WireGuard",
                                            "Use WireGuard for this service.", false,
                                            {{"protocol", "wireguard"}}));
    }
  }
  if (has("order")) {
    // This is the one kind whose confirmation creates an order number and a payment link.
    actions.push_back(assistantFakeAction(owner, "order_create", "Order a year of VPN",
                                          "A new VPN service for 12 months.", true,
                                          {{"amount", 39.99},
                                           {"currency", "USD"},
                                           {"payment_method", "paypal"},
                                           {"term", 12},
                                           {"period", "months"}}));
  }
  if (has("transactions")) {
    actions.push_back(assistantFakeAction(owner, "app_open_screen", "Open payments",
                                          "See your payment history.", false,
                                          {{"screen", "transactions"}}));
  }
  if (has("split")) {
    actions.push_back(assistantFakeAction(owner, "app_open_screen", "Open relay rules",
                                          "Choose which sites go through the relay.", false,
                                          {{"screen", "split_tunneling"}}));
  }
  if (has("language")) {
    actions.push_back(assistantFakeAction(owner, "app_open_screen", "Change the language",
                                          "Pick the language of the app.", false,
                                          {{"screen", "language"}}));
  }
  // The phrase has to appear with exactly one space. The service id is fixed and not looked up.
  if (has("my server")) {
    actions.push_back(assistantFakeAction(owner, "app_open_screen", "Open your server",
                                          "See the settings of your Amsterdam VPN.", false,
                                          {{"screen", "services"}, {"service_id", "1485"}}));
  }
  if (has("plans")) {
    actions.push_back(assistantFakeAction(
        owner, "app_open_screen", "Buy a year in Berlin", "A new VPN in Berlin for 12 months.",
        false, {{"screen", "catalog"}, {"package_id", "de-2"}, {"pricing_id", "de-2-12m"}}));
  }
  // Opens the same catalog screen as "plans", but without a package or price chosen.
  if (has("locations")) {
    actions.push_back(assistantFakeAction(owner, "app_open_screen", "Choose a location",
                                          "See every location you can buy.", false,
                                          {{"screen", "catalog"}}));
  }
  if (has("fastest")) {
    actions.push_back(assistantFakeAction(owner, "app_open_screen", "Find the fastest location",
                                          "Measure the locations and pick the best.", false,
                                          {{"screen", "best_location"}}));
  }
  // A text that says "location split" hits the "split" check above and gets the relay rules; this
  // proposal needs the word "exits".
  if (has("exits")) {
    actions.push_back(assistantFakeAction(owner, "app_open_screen", "Edit your location split",
                                          "Choose where each kind of traffic leaves.", false,
                                          {{"screen", "location_split"}}));
  }
  if (has("my account")) {
    actions.push_back(assistantFakeAction(owner, "app_open_screen", "Open your account",
                                          "Settings, sign-out and more.", false,
                                          {{"screen", "account"}}));
  }
  if (has("restore")) {
    actions.push_back(assistantFakeAction(owner, "app_open_screen", "Restore purchases",
                                          "Look for store purchases of this account.", false,
                                          {{"screen", "restore_purchases"}}));
  }
  if (has("renew")) {
    // Needs confirmation like a new order, yet confirming it returns an empty result with no
    // payment link.
    actions.push_back(assistantFakeAction(owner, "order_renew", "Renew for a month",
                                          "Extend your VPN by one month.", true,
                                          {{"amount", 4.99},
                                           {"currency", "USD"},
                                           {"payment_method", "stripe_card"},
                                           {"term", 1},
                                           {"period", "month"}}));
  }
  if (has("rename")) {
    // The new label is fixed; the name the user wrote is not read from the text.
    actions.push_back(assistantFakeAction(owner, "service_change_label", "Rename your VPN",
                                          "Call it \"Home\".", true, {{"label", "Home"}}));
  }
  if (has("move")) {
    // The amount is the price at renewal, as amount_kind says, while charge_now is 0. Both are
    // whole numbers here, unlike the fractional prices above, so a reader of these parameters
    // meets both JSON number forms.
    actions.push_back(assistantFakeAction(owner, "service_change_location", "Move to Amsterdam",
                                          "Your VPN moves at the renewal price.", true,
                                          {{"current_location", "Frankfurt"},
                                           {"destination", "Amsterdam"},
                                           {"amount", 5},
                                           {"currency", "USD"},
                                           {"amount_kind", "renewal_period_price"},
                                           {"charge_now", 0}}));
  }
  if (has("reinstall")) {
    // No parameters still means an empty object and not null.
    actions.push_back(assistantFakeAction(owner, "service_reinstall", "Reinstall your server",
                                          "A fresh install of your VPN server.", true,
                                          nlohmann::json::object()));
  }
  if (has("routes")) {
    actions.push_back(assistantFakeAction(owner, "routes_configure", "Route streaming via Paris",
                                          "Streaming sites leave through Paris.", true,
                                          {{"preset_name", "Streaming"},
                                           {"destination_name", "Paris"},
                                           {"entry_name", "Frankfurt"},
                                           {"others_name", "Direct"}}));
  }
  return actions;
}

// Adds the user's message and the reply to the history and returns the reply. The caller must hold
// the lock.
nlohmann::json assistantFakeConverse(AssistantFakeOwner& owner, const std::string& text,
                                     const std::string& requestId) {
  // A repeated request id returns the first reply and adds nothing, even when the text differs, so
  // a client can resend after a lost answer without doubling messages or actions.
  const auto found = owner.repliesByRequest.find(requestId);
  if (found != owner.repliesByRequest.end()) return found->second;
  owner.messages.push_back({{"id", requestId},
                            {"role", "user"},
                            {"text", text},
                            {"actions", nlohmann::json::array()},
                            {"created_at", assistantFakeTime(std::chrono::seconds(0))}});
  nlohmann::json actions = assistantFakeProposals(text, owner);
  // The answer is chosen before the actions are moved into the reply; afterwards the array could
  // no longer be tested for being empty.
  const std::string answer = actions.empty()
                                 ? "I can help with connecting, protocols, orders and support."
                                 : "Here is what I can do for you:";
  nlohmann::json reply = {{"id", "msg-" + std::to_string(owner.nextId++)},
                          {"role", "assistant"},
                          {"text", answer},
                          {"actions", std::move(actions)},
                          {"created_at", assistantFakeTime(std::chrono::seconds(0))}};
  owner.messages.push_back(reply);
  // This is a separate copy. Confirming an action changes the one in messages only, so a resent
  // request still shows it as pending.
  owner.repliesByRequest[requestId] = reply;
  return reply;
}

// The handlers capture by value, so each one holds its own copy of ownerOf and a share of data,
// which therefore lives as long as the routes do.
void installAssistantRoutes(FakeBackend& backend, std::shared_ptr<AssistantFakeData> data,
                            std::function<std::string(const FakeRequest&)> ownerOf) {
  const auto unauthorized = [] {
    return FakeResponse::refusal(401, "Unauthorized", "unauthorized");
  };
  backend.on("POST", "/assistant/messages", [=](const FakeRequest& r) {
    const std::string who = ownerOf(r);
    if (who.empty()) return unauthorized();
    const nlohmann::json body = r.json();
    // is_object() has to come first because value() throws on anything but an object. A missing
    // member yields null, which is no string, and so ends in 400 as well.
    if (!body.is_object() || !body.value("message", nlohmann::json()).is_string() ||
        !body.value("request_id", nlohmann::json()).is_string()) {
      return FakeResponse::refusal(400, "Bad request", "invalid_request");
    }
    // Asked before the lock is taken, so this callback does not run with the mutex held. Without a
    // callback, the protocol already set on the owner is kept.
    const std::string protocol = data->protocolOf ? data->protocolOf(who) : std::string();
    std::lock_guard lock(data->mu);
    auto& owner = data->of(who);
    if (data->protocolOf) owner.protocolInUse = protocol;
    return assistantFakeOk(
        {{"message", assistantFakeConverse(owner, body["message"], body["request_id"])}});
  });
  backend.on("GET", "/assistant/history", [=](const FakeRequest& r) {
    const std::string who = ownerOf(r);
    if (who.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    const nlohmann::json& all = data->of(who).messages;
    // Pages run backwards from the newest message. With 50 messages and a page of 20, the first
    // answer holds indexes 30 to 49 and gives the id of message 30 as cursor; the next holds 10 to
    // 29, and the last 0 to 9 with a null cursor.
    size_t end = all.size();
    if (const auto before = r.param("before")) {
      for (size_t i = 0; i < all.size(); ++i) {
        // The message named by the cursor is itself left out, as it opened the page already sent.
        // An unknown cursor leaves end at the full size and returns the newest page again.
        if (all[i].value("id", "") == *before) end = i;
      }
    }
    // Compared before subtracting, because size_t would wrap around on a list shorter than a page.
    const size_t start = end > kAssistantFakePage ? end - kAssistantFakePage : 0;
    nlohmann::json page = nlohmann::json::array();
    for (size_t i = start; i < end; ++i) page.push_back(all[i]);
    return assistantFakeOk(
        {{"messages", page},
         {"next_cursor", start > 0 ? nlohmann::json(all[start]["id"]) : nlohmann::json()},
         {"capabilities", {{"history_export", true}}},
         {"history_export_url", "/api/assistant/history/export"}});
  });
  // Shared by confirm and cancel, which differ only in the flag.
  const auto decide = [=](const FakeRequest& r, bool confirm) {
    const std::string who = ownerOf(r);
    if (who.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    nlohmann::json* action = assistantFakeFind(data->of(who), r.pathParam("id").value_or(""));
    if (!action) return FakeResponse::refusal(404, "No such action", "not_found");
    // An action is decided once. A second confirm or cancel gets 409 and changes nothing, so no
    // second order number is handed out.
    if ((*action)["status"] != "pending") {
      return FakeResponse::refusal(409, "Already decided", "action_conflict");
    }
    // Stays an empty object for a cancel and for every kind but order_create.
    nlohmann::json result = nlohmann::json::object();
    if (confirm && (*action)["kind"] == "order_create") {
      // Taking a number leaves the message list alone, so the action pointer is still valid. The
      // paymentUrl callback, if set, runs with the lock held.
      const std::string order = "ord-" + std::to_string(data->of(who).nextId++);
      result = {{"order_id", order},
                {"payment_url",
                 data->paymentUrl ? data->paymentUrl(order) : "https://pay.example.com/" + order}};
    }
    (*action)["status"] = confirm ? "completed" : "cancelled";
    (*action)["result"] = result;
    return assistantFakeOk({{"action", *action}, {"result", result}});
  };
  backend.on("POST", "/assistant/actions/{id}/confirm",
             [decide](const FakeRequest& r) { return decide(r, true); });
  backend.on("POST", "/assistant/actions/{id}/cancel",
             [decide](const FakeRequest& r) { return decide(r, false); });
  // Takes the outcome the client reports. Unlike confirm and cancel it does not ask for a pending
  // action, so a later report overwrites an earlier status.
  backend.on("POST", "/assistant/actions/{id}/result", [=](const FakeRequest& r) {
    const std::string who = ownerOf(r);
    if (who.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    auto& owner = data->of(who);
    nlohmann::json* action = assistantFakeFind(owner, r.pathParam("id").value_or(""));
    if (!action) return FakeResponse::refusal(404, "No such action", "not_found");
    nlohmann::json outcome = r.json();
    if (outcome.is_object() && outcome.value("status", nlohmann::json()).is_string()) {
      (*action)["status"] = outcome["status"];
    }
    // Recorded even when the body had no usable status and the action was left unchanged.
    owner.results.push_back({{"action_id", (*action)["id"]}, {"outcome", outcome}});
    return assistantFakeOk({});
  });
  backend.on("GET", "/assistant/history/export", [=](const FakeRequest& r) {
    const std::string who = ownerOf(r);
    if (who.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    const nlohmann::json& all = data->of(who).messages;
    // The export comes in two parts, oldest messages first. Five messages give two and then three;
    // a single one gives an empty first part and arrives in the second.
    const size_t half = all.size() / 2;
    // A missing parameter compares unequal, so it selects the first part, as does any cursor other
    // than "page-2".
    const bool second = r.param("before") == std::optional<std::string>("page-2");
    nlohmann::json page = nlohmann::json::array();
    for (size_t i = second ? half : 0; i < (second ? all.size() : half); ++i) {
      // A copy, so the reshaping below does not reach the stored message.
      nlohmann::json row = all[i];
      nlohmann::json actions = nlohmann::json::array();
      for (const auto& action : row["actions"]) {
        // Exported actions are shorter and name their id action_id; description, parameters and
        // result are dropped.
        actions.push_back({{"action_id", action["id"]},
                           {"kind", action["kind"]},
                           {"title", action["title"]},
                           {"status", action["status"]}});
      }
      row["actions"] = actions;
      page.push_back(row);
    }
    return assistantFakeOk(
        {{"messages", page}, {"next_cursor", second ? nlohmann::json() : "page-2"}});
  });
  backend.on("DELETE", "/assistant/history", [=](const FakeRequest& r) {
    const std::string who = ownerOf(r);
    if (who.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    auto& owner = data->of(who);
    owner.messages = nlohmann::json::array();
    // Cleared together with the messages, or a resent request id would return a reply from the
    // deleted history. The counter is not reset, so new actions do not reuse the numbers of
    // deleted ones, and confirming a deleted action gives 404.
    owner.repliesByRequest.clear();
    return assistantFakeOk({});
  });
}

}  // namespace quelvo::fakes
