#include "services/my_api/my_api.h"

#include <glib.h>

#include <vector>

#include "services/my_api/access_token_owner.h"
#include "services/my_api/api_pipeline.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/state_error.h"
#include "services/my_api/uri_component.h"

namespace quelvo {

struct MyAPI::Instance {
  MyApiHooks hooks;
  ValueNotifier<int64_t> accountRevision{0};
  std::optional<std::string> accessToken;
  int64_t authGeneration = 0;
  HttpHeaders optionsHeaders{{"Content-Type", "application/json"},
                             {"X-Client-Platform", std::string(kClientPlatform)}};
  std::unique_ptr<HttpClient> client;
  std::shared_ptr<SessionState> session;  // session_state.cpp
};

namespace {

std::shared_ptr<MyAPI::Instance>& current() {
  static std::shared_ptr<MyAPI::Instance> instance = std::make_shared<MyAPI::Instance>();
  return instance;
}

// Work still in flight may resume into an instance a test replaced; keep those alive.
std::vector<std::shared_ptr<MyAPI::Instance>>& retired() {
  static std::vector<std::shared_ptr<MyAPI::Instance>> list;
  return list;
}

MyAPI::Instance& self() { return *current(); }

HttpHeaders identityHeaders(const ClientIdentityHeaders& identity) {
  HttpHeaders h;
  auto put = [&](const char* name, const std::string& value) {
    if (!value.empty()) h.set(name, value);
  };
  put("X-Client-Version", identity.version);
  put("X-Client-Platform", std::string(kClientPlatform));
  put("X-Device-Name", identity.deviceLabel);
  put("X-Client-Install", identity.installKind);
  put("X-Client-Features", std::string(kClientFeatures));
  return h;
}

bool kestrixRequestIsCurrent(const RequestOptions& request) {
  const auto* auth =
      request.extra.get<KestrixAuthorizationPtr>(request_flag::kKestrixFixedAuthorization);
  if (!auth || !*auth) return false;
  const KestrixOwnedAuthorization& a = **auth;
  if (!a.isCurrent()) return false;
  if (request.method != "POST") return false;
  GUri* uri = g_uri_parse(request.url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  const std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  const std::string prefix = "/services/" + encodeUriComponent(a.serviceId) + "/kestrix/";
  if (!path.ends_with(prefix + "challenge") && !path.ends_with(prefix + "enroll")) return false;
  const auto values = request.headers.values("authorization");
  return values.size() == 1 && values.front() == a.authorization;
}

bool guardAnswers(const RequestOptions& request, const char* key) {
  const auto* guard = request.extra.get<RequestGuard>(key);
  if (!guard || !*guard) return true;
  try {
    return (*guard)();
  } catch (...) {
    return false;
  }
}

}  // namespace

MyApiHooks& MyAPI::hooks() { return self().hooks; }

std::shared_ptr<MyAPI::SessionState>& MyAPI::_sessionSlot() { return self().session; }

void MyAPI::resetForTest() {
  retired().push_back(current());
  current() = std::make_shared<Instance>();
}

const ValueNotifier<int64_t>& MyAPI::accountRevision() { return self().accountRevision; }

void MyAPI::_raiseAccountRevision() {
  self().accountRevision.setValue(self().accountRevision.value() + 1);
}

const std::optional<std::string>& MyAPI::_accessToken() { return self().accessToken; }

void MyAPI::_setAccessToken(std::optional<std::string> token) {
  self().accessToken = std::move(token);
}

int64_t MyAPI::_authGeneration() { return self().authGeneration; }

int64_t MyAPI::_raiseAuthGeneration() { return ++self().authGeneration; }

std::string MyAPI::_accessTokenOwner(const std::optional<std::string>& token) {
  return accessTokenOwner(token);
}

std::optional<std::string> MyAPI::accountKey() {
  std::string owner = accessTokenOwner(_accessToken());
  if (owner.empty()) return std::nullopt;
  return owner;
}

AccountRequestScope MyAPI::captureAccountRequestScope(
    std::optional<int64_t> expectedAccountRevision) {
  const auto& token = _accessToken();
  return AccountRequestScope(expectedAccountRevision.value_or(accountRevision().value()),
                             accessTokenOwner(token), token, _authGeneration());
}

bool MyAPI::_clientBuilt() { return self().client != nullptr; }

HttpClient& MyAPI::_client() {
  auto& s = self();
  if (!s.client) {
    BaseOptions base;
    base.connectTimeout = kApiConnectTimeout;
    base.sendTimeout = kApiSendTimeout;
    base.receiveTimeout = kApiReceiveTimeout;
    base.responseType = ResponseType::Json;
    base.headers = HttpHeaders{{"Content-Type", "application/json"},
                               {"X-Client-Platform", std::string(kClientPlatform)}};
    // Identity headers applied before the client existed.
    for (const auto& [name, value] : s.optionsHeaders.lines()) {
      if (name != "Content-Type") base.headers.set(name, value);
    }
    s.client = std::make_unique<HttpClient>(std::move(base));
    s.client->addInterceptor(std::make_shared<ApiPipelineInterceptor>());
    if (s.hooks.endpoint.configureClient) s.hooks.endpoint.configureClient(*s.client);
    if (s.hooks.addInterceptors) s.hooks.addInterceptors(*s.client);
  }
  return *s.client;
}

Options MyAPI::_options() {
  Options o;
  o.headers = self().optionsHeaders;
  return o;
}

void MyAPI::applyClientIdentity(const ClientIdentityHeaders& identity) {
  const HttpHeaders h = identityHeaders(identity);
  self().optionsHeaders.merge(h);
  if (self().client) self().client->baseOptions().headers.merge(h);
}

Options MyAPI::_accountOptions(const AccountRequestScope& scope, AccountOptionsArgs args) {
  scope.requireCurrent();
  if (args.isCurrent && args.isCurrent() == std::optional<bool>(false)) {
    throw StateError(kAccountRequestSuperseded);
  }
  if (args.authorization) {
    args.authorization->_requireCurrent();
    if (!args.authorization->scope.sameCapture(scope)) {
      throw StateError("KESTRIX original account scope changed");
    }
  }
  Options o;
  o.headers = args.headers;
  o.headers.set("Authorization", args.authorization ? args.authorization->authorization
                                                    : "Bearer " + _accessToken().value_or(""));
  o.extra = args.extra;
  if (args.authorization) {
    o.extra.set(request_flag::kKestrixFixedAuthorization, args.authorization);
  }
  o.extra.set(request_flag::kAccountOwnerGuard, RequestGuard([scope, test = args.isCurrent] {
                if (!scope.isCurrent()) return false;
                return !test || test().value_or(true);
              }));
  o.receiveTimeout = args.receiveTimeout;
  o.sendTimeout = args.sendTimeout;
  return o;
}

bool MyAPI::_inboxRequestIsCurrent(const RequestOptions& request) {
  return guardAnswers(request, request_flag::kInboxOwnerGuard);
}

bool MyAPI::_accountRequestIsCurrent(const RequestOptions& request) {
  if (request.extra.has(request_flag::kKestrixFixedAuthorization) &&
      !kestrixRequestIsCurrent(request))
    return false;
  if (!_inboxRequestIsCurrent(request)) return false;
  return guardAnswers(request, request_flag::kAccountOwnerGuard);
}

std::string MyAPI::_sentAuthorization(const RequestOptions& request) {
  return request.headers.get("Authorization").value_or("");
}

bool MyAPI::isSupersededCancel(const HttpClientError& error) {
  return error.kind() == HttpErrorKind::cancel &&
         (error.cause().isText(kAccountRequestSupersededCause) ||
          error.cause().isText(kInboxAccountChangedCause));
}

UserText MyAPI::formatErrorForUser(const std::exception_ptr& error) {
  return quelvo::formatErrorForUser(error);
}

UserText MyAPI::_getErrorMessage(int status, bool isCheckPassword) {
  return errorMessageForStatus(status, isCheckPassword);
}

UserText MyAPI::_formatErrorMessage(std::string_view text) { return formatErrorMessageText(text); }

std::string MyAPI::currentBase() {
  const auto& hook = hooks().endpoint.currentBase;
  return hook ? hook() : std::string();
}

}  // namespace quelvo
