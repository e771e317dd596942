// The premium protocol's small endpoints (features grant, node revision) and the forgetting of
// the account's premium identity. None of them fails: every trouble answers the neutral value.
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/uri_component.h"
#include "utils/ascii_shape.h"

namespace quelvo {
namespace {

constexpr Logger kLog("KESTRIX");

struct Sent {
  std::optional<HttpResponse> response;
  std::exception_ptr error;
};

// The request with its failure caught, so a call abandoned at its deadline leaves nothing
// unobserved behind.
Task<Sent> send(std::string url, Options options, QueryParameters query) {
  Sent out;
  try {
    Task<HttpResponse> request = MyAPI::_client().request(url, std::move(options), {}, query);
    out.response = co_await request;
  } catch (...) {
    rethrowIfCancelled();
    out.error = std::current_exception();
  }
  co_return out;
}

// Bounded as a whole; past the limit the request is cancelled and nothing is answered.
Task<std::optional<Sent>> sendWithin(std::string url, Options options, QueryParameters query,
                                     Duration limit, const char* reason) {
  const CancelToken cancel;
  options.cancelToken = cancel;
  Task<Sent> sending = send(std::move(url), std::move(options), std::move(query));
  Task<std::optional<Sent>> bounded = withTimeout(sending, limit);
  std::optional<Sent> sent = co_await bounded;
  if (!sent) cancel.cancel(reason);
  co_return sent;
}

std::string servicePath(const std::string& serviceId, const char* tail) {
  return MyAPI::currentBase() + "/services/" + encodeUriComponent(serviceId) + "/kestrix/" + tail;
}

Options bearerOptions() {
  Options options = MyAPI::_options();
  options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
  return options;
}

// UTF-8 code points.
size_t characterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::optional<std::string> nonEmptyText(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = jsonMember(object, key);
  if (!value || !value->is_string() || value->get<std::string>().empty()) return std::nullopt;
  return value->get<std::string>();
}

nlohmann::json bodyOf(const HttpResponse& response) {
  if (response.hasJson()) return *response.json;
  return nlohmann::json(response.text);
}

}  // namespace

bool KestrixApi::_isApiError(const nlohmann::json& body) {
  const nlohmann::json* value = &body;
  nlohmann::json decoded;
  if (body.is_string()) {
    decoded = parseJsonBounded(body.get_ref<const std::string&>());
    if (decoded.is_discarded()) return false;
    value = &decoded;
  }
  if (!value->is_object()) return false;
  const nlohmann::json* status = jsonMember(*value, "status");
  return status && *status == "error";
}

Task<std::optional<std::string>> KestrixApi::kestrixFeatures(std::string serviceId,
                                                             std::string deviceId) {
  if (!isLowerHex(deviceId, 32)) co_return std::nullopt;
  Options options = bearerOptions();
  options.headers.set("X-Quelvo-Capabilities", "kestrix_extra_port");
  if (const auto port = KestrixApi::getKestrixPortOverride(serviceId)) {
    options.headers.set("X-Quelvo-Kestrix-Port", *port);
  }
  options.sendTimeout = kKestrixFeaturesSendTimeout;
  options.receiveTimeout = kKestrixFeaturesReceiveTimeout;
  Task<std::optional<Sent>> sending =
      sendWithin(servicePath(serviceId, "features"), std::move(options), {{"device_id", deviceId}},
                 kKestrixFeaturesDeadline, "kestrix features deadline");
  const std::optional<Sent> sent = co_await sending;
  if (!sent || !sent->response) co_return std::nullopt;
  const nlohmann::json& body = sent->response->data();
  if (!body.is_object()) co_return std::nullopt;
  const nlohmann::json* data = jsonMember(body, "data");
  if (!data || !data->is_object()) co_return std::nullopt;
  std::string text = data->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (characterCount(text) > kKestrixFeaturesMaxChars) co_return std::nullopt;
  co_return text;
}

Task<KestrixNodeRevision> KestrixApi::kestrixNodeRevision(std::string serviceId,
                                                          KestrixNodeRevisionArgs args) {
  Options options = bearerOptions();
  if (args.retry) options.extra.setFlag(request_flag::kAuthRetryable);
  options.sendTimeout = kKestrixRevisionSendTimeout;
  options.receiveTimeout = kKestrixRevisionReceiveTimeout;
  QueryParameters query = {{"scope", "node"}};
  if (args.fresh) query.emplace_back("fresh", "1");
  Task<std::optional<Sent>> sending =
      sendWithin(servicePath(serviceId, "revision"), std::move(options), std::move(query),
                 kKestrixRevisionDeadline, "kestrix revision deadline");
  const std::optional<Sent> sent = co_await sending;
  if (!sent) co_return KestrixNodeRevision{};

  if (sent->response) {
    const HttpResponse& response = *sent->response;
    KestrixNodeRevision revision;
    revision.status = response.status == 0 ? 200 : response.status;
    const nlohmann::json* data = jsonMember(response.data(), "data");
    if (data && data->is_object()) {
      const nlohmann::json* scope = jsonMember(*data, "scope");
      if (scope && *scope == "node") {
        revision.node = nonEmptyText(*data, "node");
        revision.host = nonEmptyText(*data, "host");
      }
    }
    co_return revision;
  }

  const HttpClientError* error = asHttpClientError(sent->error);
  if (!error) co_return KestrixNodeRevision{};
  const std::optional<int> status = error->status();
  if (status == 401 && args.retry) {
    Task<DataOrFailure<Nothing>> refreshing =
        MyAPI::_refreshAfter401(error->request(), [] { return true; });
    const DataOrFailure<Nothing> refreshed = co_await refreshing;
    if (refreshed.isSuccess()) {
      Task<KestrixNodeRevision> again =
          kestrixNodeRevision(serviceId, KestrixNodeRevisionArgs{args.fresh, false});
      co_return co_await again;
    }
    MyAPI::_finishDeferredAuthError(error, nullptr);
  }
  if (status == 404 && !(error->response() && _isApiError(bodyOf(*error->response())))) {
    co_return KestrixNodeRevision{};
  }
  co_return KestrixNodeRevision{std::nullopt, std::nullopt, status.value_or(0)};
}

KestrixIdentitySeams& KestrixApi::identitySeams() { return MyAPI::sessionSeams().kestrix; }

void KestrixApi::resetForTest() {
  identitySeams() = KestrixIdentitySeams{};
  enrolmentHooks() = KestrixEnrolmentHooks{};
  setProbeConnectorForTest({});
  _kestrixEnabledFallbackPorts().clear();
  KestrixApi::_kestrixPortOverrides().clear();
  KestrixApi::_kestrixOnlyPort22().clear();
}

Task<void> KestrixApi::settleKestrixAlwaysOnForgetDebt() {
  const auto settle = identitySeams().settleAlwaysOnForgetDebt;
  if (!settle) co_return;
  const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  try {
    Task<void> settling = settle(owner);
    co_await settling;
  } catch (const std::exception&) {
    kLog.warn("KESTRIX always-on forget not settled: {}", describeCurrentException().type);
  }
}

Task<void> MyAPI::_forgetKestrixIdentity() {
  const std::string owner = _accessTokenOwner(_accessToken());
  const KestrixIdentitySeams seams = KestrixApi::identitySeams();
  if (seams.forgetAlwaysOnOrOwe) {
    try {
      Task<bool> forgetting = seams.forgetAlwaysOnOrOwe(owner);
      co_await forgetting;
    } catch (const std::exception&) {
      kLog.warn("KESTRIX always-on profile not forgotten: {}", describeCurrentException().type);
    }
  }
  if (seams.invalidateProfileCache) {
    try {
      Task<void> invalidating = seams.invalidateProfileCache();
      co_await invalidating;
    } catch (const std::exception&) {
      kLog.warn("KESTRIX profiles not invalidated: {}", describeCurrentException().type);
    }
  }
  if (owner.empty() || !seams.forgetIdentity) co_return;
  try {
    Task<void> forgetting = seams.forgetIdentity(owner);
    co_await forgetting;
  } catch (const std::exception&) {
    kLog.warn("KESTRIX identity not forgotten: {}", describeCurrentException().type);
  }
}

}  // namespace quelvo
