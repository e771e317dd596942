// How an enrolment failed: the backend's refusals the engine acts on, and the short reason the
// connection report carries.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "channels/method_result.h"
#include "foundation/json_util.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/kestrix/kestrix_errors.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo {
namespace {

using nlohmann::json;

// Gives a copy without ASCII whitespace at either end. The second loop stops at begin, so a text
// of blanks only comes back empty.
std::string kestrixEnrolmentFailuresTrimmed(const std::string& text) {
  const auto blank = [](char c) { return g_ascii_isspace(c) != 0; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The response body as an object: JSON, or a text that parses into one.
std::optional<json> bodyObject(const HttpResponse& response) {
  // A body already parsed as JSON decides alone: an array or a number gives nothing, and
  // response.text is not consulted. A JSON string is parsed once more, which covers an object that
  // was encoded twice.
  if (response.hasJson()) {
    if (response.json->is_object()) return *response.json;
    if (!response.json->is_string()) return std::nullopt;
    const json parsed = parseJsonBounded(response.json->get<std::string>());
    if (parsed.is_object()) return parsed;
    return std::nullopt;
  }
  const json parsed = parseJsonBounded(response.text);
  // Text that does not parse is no object either, so malformed and non-object bodies both end as
  // nullopt.
  if (parsed.is_object()) return parsed;
  return std::nullopt;
}

// Reduces a socket failure to one short word. The message is searched before the code, so a failed
// lookup reads "dns" whatever error number came with it; with neither a lookup text nor a number
// the answer is plain "socket".
std::string socketHint(const ErrorCause& cause) {
  if (cause.message.find("Failed host lookup") != std::string::npos ||
      cause.message.find("No address associated") != std::string::npos) {
    return "dns";
  }
  if (!cause.osError) return "socket";
  const int code = *cause.osError;
  const auto in = [code](std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  // Each list mixes the numbers different platforms use for one condition, so the word does not
  // depend on the system: 111 is Linux's refused connection and 10061 is Winsock's. A number in
  // none of the lists stays visible, 13 giving "socket 13".
  if (in({61, 111, 10061})) return "refused";
  if (in({54, 104, 10054})) return "reset";
  if (in({50, 51, 65, 100, 101, 113, 10050, 10051, 10065})) return "unreachable";
  if (in({60, 110, 10060})) return "timeout";
  return "socket " + std::to_string(code);
}

// Cuts the bare host out of a URL in steps: scheme, then path, query or fragment, then user part,
// then port. An authority of "u@h:8443" ends as "h"; a text without "://" gives an empty string.
std::string enrolmentFailureHostOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const size_t begin = scheme + 3;
  size_t end = url.find_first_of("/?#", begin);
  if (end == std::string::npos) end = url.size();
  std::string authority = url.substr(begin, end - begin);
  // The last '@' ends the user part, so an earlier one inside it does not become part of the host.
  if (const size_t at = authority.rfind('@'); at != std::string::npos) {
    authority = authority.substr(at + 1);
  }
  // Must come before the port cut, because a bracketed IPv6 host contains colons itself. For
  // "[a:b]:443" the bracket closes at index 4 and three characters, "a:b", are taken; an unclosed
  // bracket is returned as it stands.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    return close == std::string::npos ? authority : authority.substr(1, close - 1);
  }
  if (const size_t colon = authority.find(':'); colon != std::string::npos) {
    authority = authority.substr(0, colon);
  }
  return authority;
}

// Stores the envelope as the service's cached profile when the cache keeps this kind of service.

}  // namespace

// Rethrows the stored exception to sort it by type, so the pointer must hold one. An empty result
// means the failure is none of the refusals listed here, not that enrolment succeeded.
std::optional<KestrixRefusal> KestrixVPNProtocol::refusalOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const SessionRefreshFailed& e) {
    if (e.outcome == TokenRefreshOutcome::unreachable) return KestrixRefusal::sessionUnreachable;
    if (e.outcome == TokenRefreshOutcome::sessionEnded) return KestrixRefusal::sessionEnded;
    return std::nullopt;
  } catch (const HttpClientError& e) {
    if (!e.response()) return std::nullopt;
    const auto body = bodyObject(*e.response());
    if (!body) return std::nullopt;
    // The status alone does not identify a refusal: without a text under "message" the failure
    // stays unclassified.
    const json* message = jsonMember(*body, "message");
    if (!message || !message->is_string()) return std::nullopt;
    const std::string text = kestrixEnrolmentFailuresTrimmed(message->get<std::string>());
    const int status = e.response()->status;
    // Status and text must both match, and the text exactly, case included. A 403 with other
    // wording, or one of these texts under another status, falls through to nullopt.
    if (status == 403 &&
        (text == "Device key is revoked or unavailable" || text == "Device revoked")) {
      return KestrixRefusal::deviceRevoked;
    }
    if (status == 403 && text == "Device authorization expired") {
      return KestrixRefusal::authorizationExpired;
    }
    if (status == 409 && text == "KESTRIX node is not ready") return KestrixRefusal::nodeNotReady;
    if (status == 409 && text == "Service is not active") return KestrixRefusal::serviceInactive;
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

// Builds the suffix that failureReason appends directly, hence the leading space, as in " [dns @
// host]". It is empty when the error has no request or its host is not in ApiEndpoint::hosts(), so
// the report names no other host.
std::string KestrixVPNProtocol::noAnswerHint(const HttpClientError& error) {
  const std::string url = error.request() ? error.request()->url : std::string();
  const std::string host = enrolmentFailureHostOf(url);
  if (host.empty()) return {};
  const auto hosts = ApiEndpoint::hosts();
  if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) return {};
  const ErrorCause& cause = error.cause();
  std::string kind = "other";
  // The first match wins, from the most specific source to the least: the socket cause, then TLS,
  // then the kind of timeout, and last the wording of the error itself.
  if (cause.isSocket()) {
    kind = socketHint(cause);
  } else if (cause.isTls() || error.kind() == HttpErrorKind::badCertificate) {
    kind = "tls";
  } else if (error.kind() == HttpErrorKind::connectionTimeout ||
             error.kind() == HttpErrorKind::sendTimeout ||
             error.kind() == HttpErrorKind::receiveTimeout) {
    kind = "timeout";
  } else if (std::string(error.what()).find("Failed host lookup") != std::string::npos) {
    kind = "dns";
  }
  return " [" + kind + " @ " + host + "]";
}

// Answers with fixed phrases plus at most a code, a status or a kind name; the exceptions' own
// messages are not copied in. Handlers are tried from top to bottom, so one for a base class must
// stay below those for its derived classes.
std::string KestrixVPNProtocol::failureReason(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const PlatformException& e) {
    return "platform error " + e.code();
  } catch (const KestrixResponseFormatError&) {
    return "invalid response from the server";
  } catch (const HttpClientError& e) {
    // A response means the server did answer, so its status is reported; the host hint is added
    // only when none arrived.
    if (e.response())
      return "server refused it (HTTP " + std::to_string(e.response()->status) + ")";
    return "no answer from the server (" + std::string(httpErrorKindName(e.kind())) + ")" +
           noAnswerHint(e);
  } catch (const SessionRefreshFailed& e) {
    if (e.outcome == TokenRefreshOutcome::unreachable) {
      return "no answer from the server (session refresh)";
    }
    return "session could not be renewed (" + std::string(tokenRefreshOutcomeName(e.outcome)) + ")";
  } catch (const OperationTimeout&) {
    return "timed out";
  } catch (const CorporateDeviceKeyRevoked&) {
    return "CorporateDeviceKeyRevoked";
  } catch (const StateError&) {
    return "StateError";
  } catch (const KestrixFormatError&) {
    return "FormatException";
  } catch (const KestrixTypeError&) {
    return "TypeError";
  } catch (...) {
    return "Exception";
  }
}

}  // namespace quelvo
