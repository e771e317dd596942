/*
 * Feeds GLib, GIO and libsoup errors through httpErrorFromGError() and follows the result to the
 * two places that read it: the short backoff code and the text key shown to the user. One table
 * drives the whole chain, so a change in the first mapping shows up in the later columns of the
 * same row.
 */
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "services/my_api/api_backoff.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/http/soup_transport.h"
#include "services/my_api/my_api.h"
#include "test_support.h"

namespace quelvo {
namespace {

// Platform errors onto the taxonomy, and on to the codes and texts that read it.
TEST(PlatformErrorMapping, GErrorsBecomeKindsCausesAndCodes) {
  struct Case {
    const char* name;
    GQuark domain;
    int code;
    // The stage of the connection matters as much as the error code. G_IO_ERROR_CONNECTION_CLOSED
    // with connected set becomes a Socket cause with code "reset", while the same error with inTls
    // set becomes a TlsHandshake cause with code "tls".
    bool connected;
    bool inTls;
    HttpErrorKind kind;
    CauseKind cause;
    // Empty for protocol errors and redirect loops, which get no network code.
    std::optional<std::string> backoffCode;
    std::string textKey;
  } cases[] = {
      {"unknown host", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, false, false,
       HttpErrorKind::connectionError, CauseKind::Socket, "dns", "network_host_lookup_failed"},
      {"resolver down", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, false, false,
       HttpErrorKind::connectionError, CauseKind::Socket, "dns", "network_host_lookup_failed"},
      {"refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, false, false,
       HttpErrorKind::connectionError, CauseKind::Socket, "refused", "network_connection_filtered"},
      {"no route", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, false, false,
       HttpErrorKind::connectionError, CauseKind::Socket, "unreachable",
       "network_connection_filtered"},
      {"reset while talking", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, true, false,
       HttpErrorKind::unknown, CauseKind::Socket, "reset", "network_connection_filtered"},
      {"cut short", G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, true, false, HttpErrorKind::unknown,
       CauseKind::HttpProtocol, std::nullopt, "no_connection_to_quelvovpn"},
      {"closed during handshake", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, false, true,
       HttpErrorKind::unknown, CauseKind::TlsHandshake, "tls", "network_tls_interrupted"},
      {"bad certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false, true,
       HttpErrorKind::unknown, CauseKind::TlsHandshake, "tls", "network_certificate_rejected"},
      {"TLS after the handshake", G_TLS_ERROR, G_TLS_ERROR_MISC, true, false,
       HttpErrorKind::unknown, CauseKind::Tls, "tls", "network_tls_interrupted"},
      {"redirect loop", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, true, false,
       HttpErrorKind::unknown, CauseKind::RedirectLoop, std::nullopt, "no_connection_to_quelvovpn"},
      {"garbled answer", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, true, false,
       HttpErrorKind::unknown, CauseKind::HttpProtocol, std::nullopt, "no_connection_to_quelvovpn"},
  };
  for (const auto& c : cases) {
    // The TLS messages name what went wrong the way GnuTLS does.
    const char* message = c.code == G_TLS_ERROR_BAD_CERTIFICATE && c.domain == G_TLS_ERROR
                              ? "Unacceptable TLS certificate"
                              : "failure";
    GError* g = g_error_new_literal(c.domain, c.code, message);
    // The GError is freed before the checks below, so the converted error must not depend on its
    // memory.
    HttpClientError e = httpErrorFromGError(g, testing::request(), c.connected, c.inTls);
    g_error_free(g);
    EXPECT_EQ(e.kind(), c.kind) << c.name;
    EXPECT_EQ(e.cause().kind, c.cause) << c.name;
    // Both readers get the same converted error. For a bad certificate they differ in detail: the
    // code is plain "tls", while the text key tells a rejected certificate from an interrupted
    // handshake.
    EXPECT_EQ(ApiBackoff::networkErrorCode(e), c.backoffCode) << c.name;
    EXPECT_EQ(formatErrorForUser(e).key, c.textKey) << c.name;
  }
}

}  // namespace
}  // namespace quelvo
