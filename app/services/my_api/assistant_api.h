#pragma once
// The assistant's API and the proposals it makes.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class OskelRequestFailure;

// The answer to confirming an assistant's proposal.
struct AgentProposalAnswer {
  std::string message;
  bool ok = false;
  std::optional<std::string> redirectUrl;
  std::string title = "QuelvoVPN";
};
// One request to the assistant's API (assistant_api.cpp).
struct AssistantRequestArgs {
  std::string method = "GET";
  std::optional<nlohmann::ordered_json> data;
  std::optional<AccountRequestScope> accountScope;
  OwnerTest isCurrent;
};
inline constexpr auto kAssistantReceiveTimeout = std::chrono::seconds(90);

class AssistantApi {
 public:
  // The reply's "data" of base + "/assistant/" + path. Throws OskelRequestFailure, StateError
  // "Account request superseded", or OskelFormatError "oskel_sign_in" (signed out) and
  // "oskel_unavailable" (a reply that is no schema 1 success envelope).
  static Task<nlohmann::json> assistantRequest(std::string path, AssistantRequestArgs args = {});
  static OskelRequestFailure oskelFailureFromDio(const HttpClientError& error);
  // POST "/account/proposals/token/<token>/confirm" for a token of ^[A-Za-z0-9_-]{32,64}$ (one
  // path segment), else "/account/proposals/<id>/confirm" for an id of 1 or more. Never fails:
  // a refusal is an answer with ok false and the translated reason.
  static Task<AgentProposalAnswer> confirmAgentProposal(std::optional<int64_t> proposalId,
                                                        std::optional<std::string> token);
};

}  // namespace quelvo
