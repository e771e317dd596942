// The assistant on the fake backend: a scripted assistant that answers every message and proposes
// actions for a few words ("support", "connect", "disconnect", "protocol", "order",
// "transactions", "split", "language", "my server", "plans", "locations", "fastest", "exits",
// "my account", "restore", "renew", "rename", "move", "reinstall", "routes"), the
// paged history, confirm and cancel of a proposal, the local outcomes it is
// told, a two-page export and the deletion of the history. Everything below "/assistant/" in
// schema 1 success envelopes; a request whose token names no owner gets 401.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quelvo::fakes {

class FakeBackend;
struct FakeRequest;

struct AssistantFakeOwner {
  nlohmann::json messages = nlohmann::json::array();       // oldest first, with "created_at"
  std::map<std::string, nlohmann::json> repliesByRequest;  // "request_id" -> the reply sent
  std::vector<nlohmann::json> results;                     // the posted local outcomes
  int nextId = 1;
  std::string protocolInUse;  // a protocol proposal offers another one
};

struct AssistantFakeData {
  std::mutex mu;
  std::map<std::string, AssistantFakeOwner> byOwner;
  // The link an order's confirm answers with ("https://..."); empty: a made-up https link.
  std::function<std::string(const std::string& orderId)> paymentUrl;
  // The protocol the owner's service runs, read before each reply (called unlocked).
  std::function<std::string(const std::string& owner)> protocolOf;
  AssistantFakeOwner& of(const std::string& owner) { return byOwner[owner]; }
};

// Messages per history page.
inline constexpr size_t kAssistantFakePage = 50;

// The scripted reply's actions for a user text (empty for small talk).
nlohmann::json assistantFakeProposals(const std::string& text, AssistantFakeOwner& owner);
// Puts a user message and the scripted reply into the owner's history; answers the reply.
nlohmann::json assistantFakeConverse(AssistantFakeOwner& owner, const std::string& text,
                                     const std::string& requestId);

// `ownerOf` names the owner of a request's bearer token ("" answers 401).
void installAssistantRoutes(FakeBackend& backend, std::shared_ptr<AssistantFakeData> data,
                            std::function<std::string(const FakeRequest&)> ownerOf);

}  // namespace quelvo::fakes
