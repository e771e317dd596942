#include "services/my_api/error_texts.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

UserText key(std::string_view k) { return UserText::translated(std::string(k)); }

UserText reasonText(NetworkFailureReason r) {
  switch (r) {
    case NetworkFailureReason::hostLookupFailed:
      return key(TrKey("network_host_lookup_failed"));
    case NetworkFailureReason::connectionRefused:
      return key(TrKey("network_connection_filtered"));
    case NetworkFailureReason::certificateRejected:
      return key(TrKey("network_certificate_rejected"));
    case NetworkFailureReason::handshakeInterrupted:
      return key(TrKey("network_tls_interrupted"));
    case NetworkFailureReason::timedOut:
      return key(TrKey("connection_timeout_please_try_again"));
    case NetworkFailureReason::unreachable:
      return key(TrKey("no_connection_to_quelvovpn"));
  }
  return key(TrKey("no_connection_to_quelvovpn"));
}

constexpr MemberNames<6> kNetworkFailureReasonNames{
    "hostLookupFailed",     "connectionRefused", "certificateRejected",
    "handshakeInterrupted", "timedOut",          "unreachable"};

}  // namespace

std::string_view networkFailureReasonName(NetworkFailureReason r) {
  return memberName(kNetworkFailureReasonNames, r, "unreachable");
}

bool tlsFailureLooksLikeCertificate(std::string_view text) {
  const std::string t = lowerAscii(text);
  for (std::string_view w :
       {"certificate", "cert_", "hostname mismatch", "self signed", "self-signed", "issuer"}) {
    if (contains(t, w)) return true;
  }
  return false;
}

NetworkFailureReason describeUnreachableFailure(const HttpClientError& e) {
  switch (e.kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
      return NetworkFailureReason::timedOut;
    case HttpErrorKind::badCertificate:
      return NetworkFailureReason::certificateRejected;
    default:
      break;
  }
  const auto& cause = e.cause();
  if (cause.isTls()) {
    return tlsFailureLooksLikeCertificate(cause.message)
               ? NetworkFailureReason::certificateRejected
               : NetworkFailureReason::handshakeInterrupted;
  }
  if (cause.isSocket()) {
    return contains(cause.message, "Failed host lookup") ||
                   contains(cause.message, "No address associated with hostname")
               ? NetworkFailureReason::hostLookupFailed
               : NetworkFailureReason::connectionRefused;
  }
  if (contains(e.message(), "Failed host lookup")) return NetworkFailureReason::hostLookupFailed;
  if (e.kind() == HttpErrorKind::connectionError) return NetworkFailureReason::connectionRefused;
  return NetworkFailureReason::unreachable;
}

UserText errorMessageForStatus(int status, bool isCheckPassword) {
  switch (status) {
    case 0:
      return key(TrKey("no_connection_to_quelvovpn"));
    case 400:
      return key(TrKey("400_bad_request_incorrect_or_missing_parameters"));
    case 401:
      return key(isCheckPassword ? TrKey("invalid_email_or_password")
                                 : TrKey("401_unauthorized_invalid_or_expired_token"));
    case 404:
      return key(TrKey("404_not_found_requested_resource_not_found"));
    case 500:
      return key(TrKey("500_internal_server_error_unexpected_server_error"));
    case 502:
    case 503:
    case 504:
      return key(TrKey("server_temporarily_unavailable"));
    default:
      return UserText::prefixed(std::to_string(status) + ": ", std::string(TrKey("unknown_error")));
  }
}

UserText formatErrorMessageText(std::string_view text) {
  if (contains(text, "connectTimeout") || contains(text, "connection timeout") ||
      contains(text, "took longer than"))
    return key(TrKey("connection_timeout_please_try_again"));
  if (contains(text, "receiveTimeout") || contains(text, "receive timeout"))
    return key(TrKey("server_response_timeout_please_try_again"));
  if (contains(text, "sendTimeout") || contains(text, "send timeout"))
    return key(TrKey("request_timeout_please_try_again"));
  if (contains(text, "Failed host lookup") || contains(text, "network") ||
      contains(text, "SocketError"))
    return key(TrKey("connection_error_check_internet"));
  // Length in characters, not bytes: a short message in any script is shown as it came.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)
          ? g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) <= 100
          : text.size() <= 100)
    return UserText::of(std::string(text));
  const std::string l = lowerAscii(text);
  if (contains(l, "timeout")) return key(TrKey("connection_timeout_please_try_again"));
  if (contains(l, "connection") || contains(l, "network"))
    return key(TrKey("connection_error_check_internet"));
  return key(TrKey("unknown_error_2"));
}

UserText formatErrorForUser(const HttpClientError& e) {
  if (auto status = e.status()) return errorMessageForStatus(*status);
  return reasonText(describeUnreachableFailure(e));
}

UserText formatErrorForUser(const std::exception_ptr& error) {
  if (!error) return key(TrKey("unknown_error_2"));
  try {
    std::rethrow_exception(error);
  } catch (const OperationTimeout&) {
    return key(TrKey("server_response_timeout_please_try_again"));
  } catch (const std::string& text) {
    return formatErrorMessageText(text);
  } catch (const char* text) {
    return formatErrorMessageText(text ? text : "");
  } catch (const HttpClientError& e) {
    return formatErrorForUser(e);
  } catch (const AccountRefreshFailed& e) {
    // The refresh's own text says more than the internal one of the exception.
    return e.message ? *e.message : formatErrorForUser(e.error);
  } catch (const std::exception& e) {
    return formatErrorMessageText(e.what());
  } catch (...) {
    return key(TrKey("unknown_error_2"));
  }
}

}  // namespace quelvo
