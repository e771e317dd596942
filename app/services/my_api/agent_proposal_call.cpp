// AssistantApi: the confirmation of an assistant's proposal, by token or by id.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "services/my_api/assistant_api.h"

namespace quelvo {
namespace {

constexpr Logger kAgentProposalLog("[API]", "⚠️");

AgentProposalAnswer agentProposalFailure(const char* key) {
  return AgentProposalAnswer{.message = tr(key)};
}

std::string agentProposalTrim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// Only these characters go into the path, so no token can leave its one segment.
bool agentProposalTokenSafe(const std::string& token) {
  return token.size() >= 32 && token.size() <= 64 &&
         std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
         });
}

}  // namespace

Task<AgentProposalAnswer> AssistantApi::confirmAgentProposal(std::optional<int64_t> proposalId,
                                                             std::optional<std::string> token) {
  if (!MyAPI::_accessToken()) co_return agentProposalFailure("session_expired_sign_in_again");
  const std::string trimmed = token ? agentProposalTrim(*token) : std::string();
  std::string path;
  if (agentProposalTokenSafe(trimmed)) {
    path = "/account/proposals/token/" + trimmed + "/confirm";
  } else if (proposalId && *proposalId >= 1) {
    path = "/account/proposals/" + std::to_string(*proposalId) + "/confirm";
  } else {
    co_return agentProposalFailure("unexpected_error");
  }
  try {
    CallerRequestArgs args;
    args.acceptHttpStatus = true;
    args.method = "POST";
    args.headers.set("Accept", "application/json");
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + path,
                                             MyAPI::captureAccountRequestScope(), std::move(args));
    const HttpResponse response = co_await sent;
    const nlohmann::json& body = withinJsonDepth(response.data());
    if (!body.is_object()) co_return agentProposalFailure("business_error_network");
    const auto textOf = [&body](const char* key) {
      const nlohmann::json* v = jsonMember(body, key);
      return v != nullptr ? agentProposalTrim(jsonText(*v)) : std::string();
    };
    const nlohmann::json* ok = jsonMember(body, "ok");
    AgentProposalAnswer answer;
    answer.ok = ok != nullptr && ok->is_boolean() && ok->get<bool>();
    answer.title = textOf("title");
    if (answer.title.empty()) answer.title = "QuelvoVPN";
    answer.message = textOf("message");
    const std::string redirect = textOf("redirect_url");
    if (!redirect.empty()) answer.redirectUrl = redirect;
    co_return answer;
  } catch (...) {
    // The error's text may name the path, which carries the token: nothing of it is logged.
    kAgentProposalLog.debug("proposal confirm failed");
  }
  co_return agentProposalFailure("business_error_network");
}

}  // namespace quelvo
