// SmartDnsApi::bindSmartDns: binds the public address the backend sees this client come from to
// the account, for the smart DNS resolvers a TV on the same network uses.
#include "services/my_api/smartdns_api.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "services/my_api/http/http_error.h"

namespace quelvo {
namespace {

using json = nlohmann::json;
using SmartdnsCallsResult = DataOrFailure<json>;

constexpr const char* kBindPath = "/smartdns/bind";

// The codes with a text of their own.
constexpr std::pair<const char*, const char*> kKnownCodes[] = {
    {"smartdns_not_public", "smartdns_error_not_public"},
    {"smartdns_no_subscription", "smartdns_error_no_subscription"},
    {"smartdns_no_client_addr", "smartdns_error_no_client_addr"},
};

// A present, non-null value as text (a number as its digits).
std::optional<std::string> textOf(const json& object, const char* key) {
  const json* v = jsonMember(object, key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  return trimAscii(v->is_string() ? v->get_ref<const std::string&>() : v->dump(), kLineBlanks);
}

SmartdnsCallsResult smartdnsCallsUnexpected(std::optional<std::string> code = std::nullopt) {
  return SmartdnsCallsResult::failure(UserText::translated("unexpected_error"), {},
                                      std::move(code));
}

// The comparison ignores case, so "Error" counts as well; a body without a status is no error.
bool statusIsError(const json& body) {
  const auto status = textOf(body, "status");
  return status && lowerAscii(*status) == "error";
}

}  // namespace

// Turns a body into a failure in three steps: a known code gets its own translated text, otherwise
// the backend's message is shown as it came, otherwise the general text. An unknown code still
// travels with the failure.
SmartdnsCallsResult SmartDnsApi::_mapSmartDnsError(const json& body) {
  if (!body.is_object()) return smartdnsCallsUnexpected();
  const json* data = jsonMember(body, "data");
  // Without a "data" object this is the body itself, so the inner lookups below simply repeat the
  // outer ones.
  const json& inner = data != nullptr && data->is_object() ? *data : body;
  std::string code;
  // The first code found wins: with "code" outside and "error_code" inside "data", the outer one
  // decides.
  for (auto [object, key] : {std::pair{&body, "code"}, std::pair{&body, "error_code"},
                             std::pair{&inner, "code"}, std::pair{&inner, "error_code"}}) {
    if (auto found = textOf(*object, key)) {
      code = *found;
      break;
    }
  }
  for (const auto& [known, key] : kKnownCodes) {
    // A known code takes precedence over any message in the same body.
    if (code == known) return SmartdnsCallsResult::failure(UserText::translated(key), {}, code);
  }
  std::optional<std::string> codeOrNone =
      code.empty() ? std::nullopt : std::optional<std::string>(code);
  std::string message = textOf(body, "message").value_or("");
  if (message.empty()) message = textOf(inner, "message").value_or("");
  if (!message.empty()) return SmartdnsCallsResult::failure(UserText::of(message), {}, codeOrNone);
  return smartdnsCallsUnexpected(codeOrNone);
}

Task<SmartdnsCallsResult> SmartDnsApi::bindSmartDns() {
  Options options;
  options.method = "POST";
  options.headers.set("Accept", "application/json");
  // Without a token the request still goes out, just without the header.
  if (const auto token = MyAPI::_accessToken()) {
    options.headers.set("Authorization", "Bearer " + *token);
  }
  try {
    Task<HttpResponse> sending =
        MyAPI::_client().request(MyAPI::currentBase() + kBindPath, std::move(options));
    const HttpResponse response = co_await sending;
    const json& body = withinJsonDepth(response.data());
    if (response.status != 200 || !body.is_object()) co_return _mapSmartDnsError(body);
    // A reply with status 200 can still report a failure in its body, so the body's own "status"
    // is checked before the reply counts as data.
    if (statusIsError(body)) co_return _mapSmartDnsError(body);
    const json* data = jsonMember(body, "data");
    co_return SmartdnsCallsResult::data(data != nullptr && data->is_object() ? *data : body);
  } catch (const HttpClientError& e) {
    // Without a response, as when no connection came about, a null value is passed on. It is not
    // an object, so it maps to the general text.
    co_return _mapSmartDnsError(e.response() ? withinJsonDepth(e.response()->data()) : json());
  } catch (...) {
    // A cancellation must go on to the caller and not turn into a failure shown to the user.
    rethrowIfCancelled();
    co_return smartdnsCallsUnexpected();
  }
}

}  // namespace quelvo
