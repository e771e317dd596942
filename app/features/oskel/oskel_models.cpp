/*
 * Turns the backend's JSON into actions, messages and request failures, and holds the small text
 * helpers that go with them. Parsing is strict for an action and looser for a message:
 * OskelMessage::fromJson parses each proposal through OskelAction::fromJson and leaves out those
 * that throw OskelFormatError. Values that will be acted on, such as protocols, payment methods
 * and payment links, pass through functions that return nullopt for what they do not accept.
 */
#include "features/oskel/oskel_models.h"

#include <glib.h>

#include <algorithm>

#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "foundation/uuid.h"
#include "localization/ascii_trim.h"
#include "models/wire_name_table.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

template <size_t N>
bool oskelModelsListed(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The pointer refers into the given object, so it is valid only while that object lives unchanged.
// A missing key and a value that is not text both give null.
const std::string* oskelModelsText(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

constexpr std::array<std::string_view, 14> kOskelPaymentMethods = {
    "stripe_card",         "stripe_applepay",
    "stripe_googlepay",    "stripe_samsungpay",
    "stripe_crypto",       "paypal",
    "cryptomus",           "payssion_bankcard_ru",
    "payssion_sbp_ru",     "payssion_yoomoney_ru",
    "payssion_sberpay_ru", "payssion_tbank_ru",
    "payssion_mirpay_ru",  "payssion_unionpay_cn"};

}  // namespace

bool isOskelLocalKind(std::string_view kind) {
  return kind == "app_open_screen" || kind == "app_vpn_connect" || kind == "app_vpn_disconnect" ||
         kind == "app_set_protocol";
}

// Checks everything before filling the action, so a caller gets either a whole action or an
// exception. The error text tells a malformed reply from a well-formed action this client does not
// support.
OskelAction OskelAction::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw OskelFormatError(kOskelInvalidResponse);
  const std::string* kind = oskelModelsText(json, "kind");
  const std::string* status = oskelModelsText(json, "status");
  if (!kind || !status) throw OskelFormatError(kOskelInvalidResponse);
  const auto params = json.find("parameters");
  if (params == json.end() || !params->is_object()) {
    throw OskelTypeError("Oskel action parameters are not an object");
  }
  const auto confirmation = json.find("requires_confirmation");
  if (!oskelModelsListed(kOskelActionKinds, *kind) ||
      !oskelModelsListed(kOskelActionStatuses, *status) || confirmation == json.end() ||
      !confirmation->is_boolean()) {
    throw OskelFormatError(kOskelUnsupportedAction);
  }
  if (*kind == "app_open_screen") {
    const std::string* screen = oskelModelsText(*params, "screen");
    if (!screen || !oskelModelsListed(kOskelScreens, *screen)) {
      throw OskelFormatError(kOskelUnsupportedAction);
    }
  }
  if (*kind == "app_set_protocol") {
    const auto protocol = params->find("protocol");
    // Refused at parsing, so a card is not offered for a protocol name that the lookup does not
    // know.
    if (protocol == params->end() || !oskelProtocolParameter(*protocol)) {
      throw OskelFormatError(kOskelUnsupportedAction);
    }
  }
  const bool confirm = confirmation->get<bool>();
  // Kinds not carried out on this device must ask the user first; one that arrives with
  // confirmation off is refused.
  if (!isOskelLocalKind(*kind) && !confirm) throw OskelFormatError(kOskelUnsupportedAction);
  const std::string* id = oskelModelsText(json, "id");
  const std::string* title = oskelModelsText(json, "title");
  const std::string* description = oskelModelsText(json, "description");
  const std::string* expires = oskelModelsText(json, "expires_at");
  if (!id || !title || !description || !expires) throw OskelFormatError(kOskelInvalidResponse);
  const auto date = parseLenientDate(*expires);
  if (!date) throw OskelFormatError(kOskelInvalidResponse);
  OskelAction action;
  const auto result = json.find("result");
  // A null result is treated like an absent one, and any other value that is not an object throws.
  if (result != json.end() && !result->is_null()) {
    if (!result->is_object()) throw OskelTypeError("Oskel action result is not an object");
    action.result = *result;
  }
  action.id = *id;
  action.kind = *kind;
  action.title = *title;
  action.description = *description;
  action.status = *status;
  action.requiresConfirmation = confirm;
  action.parameters = *params;
  action.expiresAt = date->time;
  return action;
}

bool OskelAction::isPending() const {
  // The clock's reading is cast to OskelTime's own duration so that the two times can be compared.
  return isPending(std::chrono::time_point_cast<OskelTime::duration>(scheduler().wallNow()));
}

// The expiry moment itself is already too late: expiresAt equal to now is not pending.
bool OskelAction::isPending(OskelTime now) const { return status == "pending" && expiresAt > now; }

// The original is unchanged, which lets a caller keep it and go back to it later.
OskelAction OskelAction::withStatus(std::string newStatus) const {
  OskelAction copy = *this;
  copy.status = std::move(newStatus);
  return copy;
}

OskelMessage OskelMessage::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw OskelFormatError(kOskelInvalidResponse);
  const std::string* role = oskelModelsText(json, "role");
  if (!role) throw OskelFormatError(kOskelInvalidResponse);
  if (*role != "user" && *role != "assistant") throw OskelFormatError(kOskelInvalidRole);
  OskelMessage message;
  const auto actions = json.find("actions");
  if (actions != json.end() && !actions->is_null()) {
    if (!actions->is_array()) throw OskelTypeError("Oskel actions are not a list");
    for (const auto& element : *actions) {
      // Entries that are not objects are skipped quietly, like proposals that cannot be taken.
      if (!element.is_object()) continue;
      try {
        message.actions.push_back(OskelAction::fromJson(element));
      } catch (const OskelFormatError&) {
        // A proposal this client cannot take is left out; the message stays.
      }
    }
  }
  const std::string* id = oskelModelsText(json, "id");
  const std::string* text = oskelModelsText(json, "text");
  if (!id || !text) throw OskelFormatError(kOskelInvalidResponse);
  message.id = *id;
  message.role = *role;
  message.text = *text;
  return message;
}

// The base class is initialised before the members, so the message text reads code before it is
// moved into errorCode.
OskelRequestFailure::OskelRequestFailure(std::optional<int> status, std::optional<std::string> code,
                                         bool canRetry)
    : std::runtime_error("OskelRequestFailure(" +
                         (status ? std::to_string(*status) : std::string("none")) + ", " +
                         code.value_or("none") + ")"),
      statusCode(status),
      errorCode(std::move(code)),
      retryable(canRetry) {}

OskelRequestFailure OskelRequestFailure::fromResponse(std::optional<int> status,
                                                      const nlohmann::json* body) {
  std::optional<std::string> code;
  // A missing body, one that is not an object, or a code that is not text leaves the code empty;
  // the status is still kept.
  if (body && body->is_object()) {
    if (const std::string* text = oskelModelsText(*body, "error_code")) code = *text;
  }
  return OskelRequestFailure(status, std::move(code), false);
}

OskelRequestFailure OskelRequestFailure::retryableFailure() {
  return OskelRequestFailure(std::nullopt, std::nullopt, true);
}

bool OskelRequestFailure::rejectedBeforeExecution() const {
  // Both parts are needed. A 400 with another code, or with none, does not count as rejected
  // before execution.
  return statusCode == 400 && errorCode == std::optional<std::string>("invalid_request");
}

// Statuses without a text of their own, a missing one included, get the general key, and so does a
// 400 that carries another code.
std::string OskelRequestFailure::messageKey() const {
  if (rejectedBeforeExecution()) return "oskel_invalid_request";
  if (statusCode == 401) return "oskel_sign_in";
  if (statusCode == 409) return "oskel_check_status";
  return "oskel_unavailable";
}

OskelCheckoutContext OskelCheckoutContext::resolve(bool resolved, std::string installChannel,
                                                   bool inAppCheckout) {
  (void)installChannel;  // no store channel on this desktop
  OskelCheckoutContext context;
  context.resolved = resolved;
  context.inAppCheckout = inAppCheckout;
  return context;
}

nlohmann::ordered_json OskelCheckoutContext::requestFields() const {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  fields["install_channel"] = installChannel;
  fields["in_app_checkout"] = inAppCheckout;
  return fields;
}

std::string toString(OskelProtocolFailure failure) {
  static constexpr MemberNames<4> kNames{"unknownProtocol", "noService", "unavailable", "failed"};
  return memberText("OskelProtocolFailure", kNames, failure, "failed");
}

std::string oskelRequestId() { return uuidV4(); }

// Other JSON values are given as their JSON text, so the number 42 becomes "42" and true becomes
// "true". An empty string is returned as it is, not as nullopt.
std::optional<std::string> oskelParameterText(const nlohmann::json& parameters, const char* name) {
  if (!parameters.is_object()) return std::nullopt;
  const auto it = parameters.find(name);
  if (it == parameters.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::optional<VPNProtocolType> oskelProtocolParameter(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string trimmed = trimAscii(value.get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  // The backend's name is tried first and the member name only when that finds nothing, so the
  // backend's meaning wins if a word fits both.
  if (auto type = VPNProtocolFactory::typeFromBackendName(trimmed)) return type;
  return vpnProtocolTypeFromMemberName(trimmed);
}

std::optional<std::string> oskelPaymentMethod(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // The comparison is exact, so "PayPal" or a name with a space around it is refused.
  if (!oskelModelsListed(kOskelPaymentMethods, text)) return std::nullopt;
  return text;
}

std::optional<std::string> oskelPaymentUri(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // c_str() ends at the first NUL, so the parser would judge only the part before it while the
  // whole text was returned.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const char* user = g_uri_get_userinfo(uri);
  const bool ok = scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host && !user;
  // scheme, host and user point into uri, so ok is worked out before it is released.
  g_uri_unref(uri);
  if (!ok) return std::nullopt;
  return text;
}

// Encodes byte by byte in the form style, where a space becomes "+": "a b&c" gives "a+b%26c". Text
// beyond ASCII gets one escape per UTF-8 byte, so "é" gives "%C3%A9".
std::string oskelQueryComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Made unsigned because char may be signed, and a negative value shifted right would index
    // outside kHex.
    const auto b = static_cast<unsigned char>(c);
    if (g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high four bits come first: "&" is 0x26, which gives "2" and then "6".
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

// Leaves out the lines that start with "exit:" or "api:" and keeps the others in order:
// "a\nexit:1\nb" becomes "a\nb". The prefix must stand at the very start of the line, in lower
// case.
std::string oskelConnectionReport(std::string_view report) {
  std::string out;
  bool first = true;
  size_t start = 0;
  while (true) {
    const size_t end = report.find('\n', start);
    const std::string_view line =
        report.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.starts_with("exit:") && !line.starts_with("api:")) {
      // The flag, not an empty out, decides on the separator; otherwise an empty first line would
      // lose its line break.
      if (!first) out += '\n';
      out += line;
      first = false;
    }
    // Tested after the line is handled, so the last line counts without a final break, and "a\n"
    // keeps its break through the empty line after it.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace quelvo
