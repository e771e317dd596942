// The small account calls: the device id header, suspended services, the gateway trial offer and
// pending login approvals, and the premium protocol's port choice.
#include <glib.h>

#include <nlohmann/json.hpp>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/account_api.h"
#include "services/my_api/account_api_state.h"

namespace quelvo {
namespace {

constexpr Logger kLog("API");

// The order of the tests matters: value() throws on JSON that is not an object, and operator[] on
// a const object needs the key to exist, so is_object and contains have to come first.
bool isSuccessList(const HttpResponse& response) {
  const nlohmann::json& body = response.data();
  return response.status == 200 && body.is_object() && body.value("status", nlohmann::json()) == "success" &&
         body.contains("data") && body["data"].is_array();
}

// Nullopt means that the services could not be learned (the request threw, or the answer was not a
// success list), while an empty vector means the backend reported none. Callers must keep the two
// apart.
Task<std::optional<std::vector<SuspendedService>>> suspendedCall(SuspendedServicesArgs args) {
  const AccountRequestScope scope = args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  std::optional<HttpResponse> response;
  try {
    CallerRequestArgs request;
    request.isCurrent = args.isCurrent;
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/services/suspended", scope, std::move(request));
    response = co_await sent;
  } catch (const std::exception& e) {
    kLog.debug("suspended services unavailable: {}", e.what());
  }
  if (!response || !isSuccessList(*response)) co_return std::nullopt;
  std::vector<SuspendedService> out;
  for (const auto& entry : response->data()["data"]) {
    // Entries that are not objects are dropped, so the result can be shorter than the "data"
    // array.
    if (entry.is_object()) out.push_back(SuspendedService::fromJson(entry));
  }
  co_return out;
}

// The share request path: bearer authorization read anew for each send, one refresh and repeat
// after a 401, and every other answer a failure with the caller's, the server's or the status text.
template <class T>
Task<DataOrFailure<T>> shareRequest(std::function<Task<HttpResponse>()> send,
                                    std::function<T(const nlohmann::json& body)> parse, bool retried = false) {
  // Exactly one of response and error is set after the try block. The error is handled after it
  // because co_await is not allowed in a catch block, and the 401 path awaits both a refresh and a
  // second request.
  std::optional<HttpResponse> response;
  std::exception_ptr error;
  try {
    auto sent = send();
    response = co_await sent;
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) {
    try {
      // The parser gets the body as it came, with "data" still wrapped, so it has to unwrap it
      // itself as the one in loginApprovalCall does. An exception from the parser becomes a
      // failure carrying its text and does not leave the coroutine.
      co_return DataOrFailure<T>::data(parse(response->data()));
    } catch (const std::exception& e) {
      co_return DataOrFailure<T>::failure(UserText::of(e.what()), failureCauseOf(std::current_exception()));
    }
  }
  const HttpClientError* clientError = asHttpClientError(error);
  if (clientError == nullptr) {
    // This text stays when the thrown object is not a std::exception, as there is then no what()
    // to read.
    std::string text = "unknown error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    co_return DataOrFailure<T>::failure(UserText::of(text), failureCauseOf(error));
  }
  const auto status = clientError->status();
  if (status == 401 && !retried) {
    // Without a refresh hook the outcome keeps its default values, and the code below treats it
    // like the result of a refresh that ran.
    RefreshOutcome outcome;
    if (const auto refresh = MyAPI::hooks().session.refreshToken) {
      auto refreshing = refresh([] { return true; });
      outcome = co_await refreshing;
    }
    if (outcome.success) {
      // The repeat passes retried = true, so a second 401 skips the refresh branch and is reported
      // like other statuses. The recursion is therefore at most one level deep.
      auto again = shareRequest<T>(send, parse, true);
      co_return co_await again;
    }
    co_return DataOrFailure<T>::failure(
        outcome.message ? *outcome.message : MyAPI::_getErrorMessage(401), failureCauseOf(error));
  }
  if (!status) co_return DataOrFailure<T>::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error));
  const nlohmann::json& body = clientError->response()->data();
  const nlohmann::json* unwrapped = &body;
  // The message may sit at the top level or inside a "data" object, and the object wins when there
  // is one. For {"data": {"message": "Busy"}} the text is "Busy".
  if (body.is_object() && body.contains("data") && body["data"].is_object()) unwrapped = &body["data"];
  std::optional<UserText> message;
  if (unwrapped->is_object() && unwrapped->contains("message") && !(*unwrapped)["message"].is_null()) {
    const auto& m = (*unwrapped)["message"];
    // A message that is not a string is shown as its JSON text: the number 5 becomes "5".
    message = UserText::of(m.is_string() ? m.get<std::string>() : m.dump());
  }
  co_return DataOrFailure<T>::failure(message ? *message : MyAPI::_getErrorMessage(*status), failureCauseOf(error));
}

Task<DataOrFailure<std::vector<std::string>>> loginApprovalCall() {
  // The device id is asked for once, and its header is captured by value, so a repeat after a 401
  // reuses it without waiting for the id again.
  const HttpHeaders deviceHeader = co_await AccountApi::_deviceIdHeader();
  const std::string url = MyAPI::currentBase() + "/login-approval/pending";
  auto send = [url, deviceHeader]() {
    Options options;
    // The token is read inside the lambda, which shareRequest calls once for each send. Read
    // outside, the repeat would carry the token that was just refused.
    options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
    for (const auto& [name, value] : deviceHeader.lines()) options.headers.set(name, value);
    return MyAPI::_client().request(url, std::move(options));
  };
  auto parse = [](const nlohmann::json& body) {
    // The share path hands over the "data" object when there is one.
    if (body.is_object() && body.contains("data") && body["data"].is_object()) return AccountApi::_pendingCodes(body["data"]);
    return AccountApi::_pendingCodes(body);
  };
  auto request = shareRequest<std::vector<std::string>>(send, parse);
  co_return co_await request;
}

// Nullopt covers having no token, a failed request, an answer that is not a 200 with a JSON
// object, and an account that changed during the wait.
Task<std::optional<GatewayTrialOffer>> trialOfferCall(int termMonths) {
  const auto token = MyAPI::_accessToken();
  if (!token) co_return std::nullopt;
  // Remembered before the request so that the answer can be matched to the account that asked for
  // it.
  const int64_t revision = MyAPI::accountRevision().value();
  std::optional<HttpResponse> response;
  try {
    Options options;
    options.headers.set("Authorization", "Bearer " + *token);
    QueryParameters query;
    // Other terms are left out of the query and do not fail the call: 6 sends term_months=6, while
    // 5 sends no term at all.
    if (termMonths == 3 || termMonths == 6 || termMonths == 12) query.emplace_back("term_months", std::to_string(termMonths));
    auto sent = MyAPI::_client().request(MyAPI::currentBase() + "/subscriptions/recurring/trial", std::move(options),
                                         {}, std::move(query));
    response = co_await sent;
  } catch (const std::exception& e) {
    kLog.info("gatewayTrialOffer: {}", e.what());
    co_return std::nullopt;
  }
  // The token and revision are tested again after the wait, before anything is stored, so an
  // answer to an earlier account cannot set the trial offer's owner.
  if (!MyAPI::_accessToken() || MyAPI::accountRevision().value() != revision || response->status != 200 ||
      !response->data().is_object()) {
    co_return std::nullopt;
  }
  // Without "data" this is a JSON null; the owner is then left alone and fromJson receives the
  // null.
  const nlohmann::json& data = response->data().contains("data") ? response->data()["data"] : nlohmann::json();
  if (data.is_object()) {
    const auto it = data.find("client_id");
    if (it != data.end() && !it->is_null()) {
      std::string clientId = jsonText(*it);
      // The client id is stored together with the revision it was read under. A missing, null or
      // empty id leaves the previously stored owner in place.
      if (!clientId.empty()) accountApiState().trialOfferOwner = TrialOfferOwner{std::move(clientId), revision};
    }
  }
  co_return GatewayTrialOffer::fromJson(data);
}

// A key beginning "free:" also looks at the shared key "free".
bool isFreeKey(const std::string& key) { return key.rfind("free:", 0) == 0; }

}  // namespace

// The header is optional: with no hook, an error, no id within kDeviceIdWait or a blank id, the
// result is empty headers and the caller's request goes out without it. The wait is bounded so
// that a slow id source cannot hold up the call.
Task<HttpHeaders> AccountApi::_deviceIdHeader() {
  const auto source = servicesHooks().deviceId;
  if (!source) co_return HttpHeaders{};
  std::optional<std::string> id;
  try {
    auto asked = source();
    auto bounded = withTimeout(asked, kDeviceIdWait);
    id = co_await bounded;
  } catch (const std::exception& e) {
    kLog.debug("device id unavailable: {}", e.what());
  }
  const std::string trimmed = id ? trimText(*id) : std::string();
  if (trimmed.empty()) co_return HttpHeaders{};
  co_return HttpHeaders{{"X-Device-ID", trimmed}};
}

Task<std::optional<std::vector<SuspendedService>>> AccountApi::getSuspendedServices(SuspendedServicesArgs args) {
  return suspendedCall(std::move(args));
}

Task<std::optional<GatewayTrialOffer>> AccountApi::gatewayTrialOffer(int termMonths) { return trialOfferCall(termMonths); }

Task<DataOrFailure<std::vector<std::string>>> AccountApi::loginApprovalPending() { return loginApprovalCall(); }

// Codes keep the order of the "requests" array, duplicates included. A body of another shape gives
// an empty list, and entries without a usable "code" are skipped.
std::vector<std::string> AccountApi::_pendingCodes(const nlohmann::json& body) {
  std::vector<std::string> codes;
  if (!body.is_object() || !body.contains("requests") || !body["requests"].is_array()) return codes;
  for (const auto& entry : body["requests"]) {
    if (!entry.is_object()) continue;
    const auto it = entry.find("code");
    if (it == entry.end() || it->is_null()) continue;
    codes.push_back(jsonText(*it));
  }
  return codes;
}

// The first entry found decides, even when its value is false. For "free:abc" the search goes from
// "free:abc" to "free" and then to the last fallback entry; a key without that prefix goes
// straight from itself to the fallback. With no entry at all the answer is false.
bool AccountApi::isKestrixOnlyPort22(const std::string& serviceKey) {
  const std::string key = trimText(serviceKey);
  const auto& only = _kestrixOnlyPort22();
  const auto lookup = [&](const std::string& k) -> std::optional<bool> {
    const auto it = only.find(k);
    if (it == only.end()) return std::nullopt;
    return it->second;
  };
  if (isFreeKey(key)) {
    for (const std::string& k : {key, std::string("free"), std::string()}) {
      if (const auto v = lookup(k)) return *v;
    }
    return false;
  }
  if (const auto v = lookup(key)) return *v;
  return lookup("").value_or(false);
}

// The port 22 rule wins over a stored override, so a key bound to that port gives nullopt even if
// an override exists. Otherwise "free:abc" tries its own override and then the one under "free".
std::optional<std::string> AccountApi::getKestrixPortOverride(const std::string& serviceKey) {
  const std::string key = trimText(serviceKey);
  if (key.empty() || isKestrixOnlyPort22(key)) return std::nullopt;
  const auto& overrides = _kestrixPortOverrides();
  if (const auto it = overrides.find(key); it != overrides.end()) return it->second;
  if (isFreeKey(key)) {
    if (const auto it = overrides.find("free"); it != overrides.end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace quelvo
