// RelayRoutingApi: the relay rule calls: the account's relay rules, and adding, updating and
// deleting the rules of one service's relay add-on. They never throw: every failure is a
// DataOrFailure, and only a superseded account gives a code.
#include "services/my_api/relay_routing_api.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "localization/translations.h"
#include "models/app_route_preset.h"
#include "models/lenient_text.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/success_envelope.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

using Current = std::function<bool()>;

// Checks the arguments of a relay rule call, sends it under one account scope and reads the rules,
// or a failure, from the reply. The public methods forward to three coroutines: one lists, one
// both adds and updates, one deletes. Each takes the caller's scope or captures one before it
// first waits, then joins it with the caller's own test into a single Current, which is asked
// while sending and again when an error is mapped. Errors go through mapFailure; replies go
// through successBody, and a refused one lends its message through replyMessage.
Current currentFor(const AccountRequestScope& scope, const OwnerTest& callerTest) {
  return [scope, callerTest] {
    // A stale scope settles it without running the caller's test. A missing test, or one that
    // answers nullopt, counts as current, so on the caller's side only an explicit false ends the
    // call.
    return scope.isCurrent() && (!callerTest || callerTest().value_or(true));
  };
}

// The service id joins the path as it is, so callers must have passed it through
// AppRoutePreset::isServiceId first, as the save and delete calls do.
std::string rulesUrl(const std::string& serviceId) {
  return MyAPI::currentBase() + "/services/" + serviceId + "/relay-addon/routing-rules";
}

// Rethrows the stored exception to choose the text by its type, so `error` must not be null; the
// callers test sent.error first.
template <class T>
DataOrFailure<T> mapFailure(const std::exception_ptr& error, const Current& current) {
  const FailureCause cause = failureCauseOf(error);
  // Asked before the error is looked at: once the account has changed, its texts no longer matter,
  // and this branch alone adds a code.
  if (!current()) {
    return DataOrFailure<T>::failure(UserText::translated(std::string(TrKey("account_superseded"))),
                                     cause, kAccountSuperseded);
  }
  try {
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& e) {
    return DataOrFailure<T>::failure(
        e.message ? *e.message
                  : UserText::translated(std::string(TrKey("unauthorized_please_try_again"))),
        cause);
  } catch (const HttpClientError& e) {
    // The depth check comes before the body is read. A body that is no object, or whose "message"
    // is missing or null, falls through to the text for the status, with 0 standing for no status.
    if (const auto& response = e.response();
        response && withinJsonDepth(response->data()).is_object()) {
      const nlohmann::json& body = response->data();
      const auto it = body.find("message");
      if (it != body.end() && !it->is_null())
        return DataOrFailure<T>::failure(UserText::of(jsonTextForm(*it)), cause);
    }
    return DataOrFailure<T>::failure(MyAPI::_getErrorMessage(e.status().value_or(0)), cause);
  } catch (const std::exception& e) {
    return DataOrFailure<T>::failure(UserText::of(e.what()), cause);
  } catch (...) {
    return DataOrFailure<T>::failure(UserText::translated(std::string(TrKey("unexpected_error"))),
                                     cause);
  }
}

// The reply's body when it is a 200 success envelope within the depth limit.
const nlohmann::json* successBody(const HttpResponse& response) {
  const nlohmann::json& body = withinJsonDepth(response.data());
  // Exactly 200 is required: a 201 or 204 gives nullptr even with a success envelope, and the
  // callers turn that into a failure.
  if (response.status != 200 || !saysSuccess(body)) {
    return nullptr;
  }
  // The pointer is used while the reply is still held, so the caller must keep its Sent alive as
  // long as it reads the body.
  return &body;
}

// Only a reply within the depth limit may lend its "message".
UserText replyMessage(const HttpResponse& response) {
  return bodyMessageOr(withinJsonDepth(response.data()), TrKey("unexpected_error"));
}

using commerce::Sent;

// A plain function, not a coroutine: the request is put together at the call, and the returned
// task is the one from sendCaller.
Task<Sent> relayRoutingRulesCallSend(std::string url, AccountRequestScope scope, Current current,
                                     std::string method, std::optional<RecordJson> body) {
  CallerRequestArgs request;
  request.method = std::move(method);
  // GET and DELETE pass nullopt and so set neither a body nor a Content-Type.
  if (body) {
    request.data = RequestBody::ofRaw(body->dump(), "application/json");
    request.headers.set("Content-Type", "application/json");
  }
  // Wraps the bool, so the request gets a definite yes or no and not nullopt.
  request.isCurrent = [current]() -> std::optional<bool> { return current(); };
  return commerce::sendCaller(std::move(url), std::move(scope), std::move(request));
}

// The destination fields are left out when they have no value, not sent as null or "". A
// destinationServiceId of "" therefore gives a body without "destination_service_id".
RecordJson ruleBody(const RelayRuleArgs& args) {
  RecordJson body = RecordJson::object();
  body["target"] = args.target;
  body["target_type"] = wireName(args.targetType);
  body["action"] = wireName(args.action);
  if (args.destinationType) body["destination_type"] = wireName(*args.destinationType);
  if (args.destinationServiceId && !args.destinationServiceId->empty()) {
    body["destination_service_id"] = *args.destinationServiceId;
  }
  return body;
}

Task<DataOrFailure<std::vector<RelayRoutingRule>>> routingRulesCall(RoutingRulesArgs args) {
  using Result = DataOrFailure<std::vector<RelayRoutingRule>>;
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  const Current current = currentFor(scope, args.isCurrent);
  auto request = relayRoutingRulesCallSend(MyAPI::currentBase() + "/routing-rules", scope, current,
                                           "GET", std::nullopt);
  const Sent sent = co_await request;
  if (sent.error) co_return mapFailure<std::vector<RelayRoutingRule>>(sent.error, current);
  const nlohmann::json* body = successBody(*sent.response);
  // contains() must come first: operator[] on a const JSON object has undefined behaviour for a
  // missing key.
  if (body == nullptr || !body->contains("data") || !(*body)["data"].is_array()) {
    co_return Result::failure(replyMessage(*sent.response), *sent.response);
  }
  std::vector<RelayRoutingRule> rules;
  for (const auto& entry : (*body)["data"]) {
    // Entries that are not objects are skipped without failing the list: [{...}, null, 5] yields
    // one rule, and [] yields an empty list as success.
    if (entry.is_object()) rules.push_back(RelayRoutingRule::fromJson(RecordJson(entry)));
  }
  co_return Result::data(std::move(rules));
}

// The presence of ruleId picks the operation: nullopt POSTs to the collection, a value PUTs to
// that rule's own path. Bad ids are refused before a scope is captured or a request is built.
Task<DataOrFailure<RelayRoutingRule>> saveRuleCall(std::optional<std::string> ruleId,
                                                   RelayRuleArgs args) {
  using Result = DataOrFailure<RelayRoutingRule>;
  // A service id that is not one never reaches the path.
  const bool validService = AppRoutePreset::isServiceId(args.serviceId);
  if (!ruleId && !validService) co_return Result::failure(UserText::of(kServiceIdRequired));
  if (ruleId && (!validService || ruleId->empty()))
    co_return Result::failure(UserText::of(kServiceAndRuleIdRequired));

  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  const Current current = currentFor(scope, args.isCurrent);
  std::string url = rulesUrl(args.serviceId);
  // The rule id has only been checked for being non-empty, so it is encoded before it becomes a
  // path segment.
  if (ruleId) url += "/" + encodeUriSegment(*ruleId);
  auto request = relayRoutingRulesCallSend(std::move(url), scope, current, ruleId ? "PUT" : "POST",
                                           ruleBody(args));
  const Sent sent = co_await request;
  if (sent.error) co_return mapFailure<RelayRoutingRule>(sent.error, current);
  const nlohmann::json* body = successBody(*sent.response);
  if (body == nullptr || !body->contains("data") || !(*body)["data"].is_object()) {
    co_return Result::failure(replyMessage(*sent.response), *sent.response);
  }
  co_return Result::data(RelayRoutingRule::fromJson(RecordJson((*body)["data"])));
}

Task<DataOrFailure<Nothing>> deleteRuleCall(RelayRuleDeleteArgs args) {
  using Result = DataOrFailure<Nothing>;
  if (!AppRoutePreset::isServiceId(args.serviceId) || args.ruleId.empty()) {
    co_return Result::failure(UserText::of(kServiceAndRuleIdRequired));
  }
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  const Current current = currentFor(scope, args.isCurrent);
  auto request =
      relayRoutingRulesCallSend(rulesUrl(args.serviceId) + "/" + encodeUriSegment(args.ruleId),
                                scope, current, "DELETE", std::nullopt);
  const Sent sent = co_await request;
  if (sent.error) co_return mapFailure<Nothing>(sent.error, current);
  // The success envelope is enough here; unlike the other calls, a delete needs no "data" in the
  // reply.
  if (successBody(*sent.response) == nullptr) {
    co_return Result::failure(replyMessage(*sent.response), *sent.response);
  }
  co_return Result::data();
}

}  // namespace

Task<DataOrFailure<std::vector<RelayRoutingRule>>> RelayRoutingApi::getRoutingRules(
    RoutingRulesArgs args) {
  return routingRulesCall(std::move(args));
}

Task<DataOrFailure<RelayRoutingRule>> RelayRoutingApi::addRelayRoutingRule(RelayRuleArgs args) {
  return saveRuleCall(std::nullopt, std::move(args));
}

Task<DataOrFailure<RelayRoutingRule>> RelayRoutingApi::updateRelayRoutingRule(std::string ruleId,
                                                                              RelayRuleArgs args) {
  // The string becomes an optional that holds a value even when it is empty, so updating with ""
  // is refused in saveRuleCall and does not turn into an add.
  return saveRuleCall(std::move(ruleId), std::move(args));
}

Task<DataOrFailure<Nothing>> RelayRoutingApi::deleteRelayRoutingRule(RelayRuleDeleteArgs args) {
  return deleteRuleCall(std::move(args));
}

}  // namespace quelvo
