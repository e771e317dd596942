/*
 * Checks a payment URL and hands it to the user's browser. openPayment logs and refuses a URL that
 * is not https with a host, then passes through open to openChecked, which tests again because
 * open can be called directly. The launch result becomes external or failed, and log lines carry
 * the parsed scheme and host instead of the full URL.
 */
#include "services/checkout/checkout_window.h"

#include <glib.h>

#include <optional>
#include <utility>

#include "foundation/log.h"
#include "services/quelvo_outbound_links.h"

namespace quelvo {
namespace {

constexpr Logger kCheckoutWindowLog("CHECKOUT");

// Scheme and host only: payment URLs carry the gateway's session ids.
struct PaymentUrlParts {
  std::string scheme;
  std::string host;
};

// Gives nullopt when GLib cannot parse the text. A URI without a host still gives parts:
// "about:blank" yields the scheme "about" and an empty host.
std::optional<PaymentUrlParts> paymentUrlParts(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr);
  if (uri == nullptr) return std::nullopt;
  PaymentUrlParts parts;
  if (const char* scheme = g_uri_get_scheme(uri)) {
    // Lower case lets "HTTPS" pass the comparison with "https". GLib allocates the copy, so it is
    // freed once the string holds its own.
    gchar* lower = g_ascii_strdown(scheme, -1);
    parts.scheme = lower;
    g_free(lower);
  }
  if (const char* host = g_uri_get_host(uri)) parts.host = host;
  // The scheme and host pointers belong to the URI, so both have to be copied before this release.
  g_uri_unref(uri);
  return parts;
}

Task<CheckoutOutcome> openChecked(std::string url) {
  if (!isOpenablePaymentUrl(url)) co_return CheckoutOutcome::failed;
  auto opening = CheckoutWindow::_openExternally(std::move(url));
  co_return co_await opening;
}

Task<CheckoutOutcome> openExternally(std::string url) {
  // Parsed before the launch because the next statement moves the URL away.
  const auto parts = paymentUrlParts(url);
  auto launching = launchUrl(std::move(url), LaunchMode::externalApplication);
  const bool launched = co_await launching;
  if (parts) {
    kCheckoutWindowLog.info("payment page {} in the browser: {}://{}",
                            launched ? "opened" : "not opened", parts->scheme, parts->host);
  }
  co_return launched ? CheckoutOutcome::external : CheckoutOutcome::failed;
}

}  // namespace

bool isOpenablePaymentUrl(const std::string& url) {
  const auto parts = paymentUrlParts(url);
  return parts && parts->scheme == "https" && !parts->host.empty();
}

Task<CheckoutOutcome> CheckoutWindow::openPayment(std::string url, std::string purpose,
                                                  CheckoutWindowOptions options) {
  if (!isOpenablePaymentUrl(url)) {
    // Parsed again to tell the two refusals apart in the log: an http URL shows its scheme and
    // host, while text GLib rejects shows "unparsable".
    const auto parts = paymentUrlParts(url);
    kCheckoutWindowLog.warn(
        "{} payment URL refused: {}", purpose,
        parts ? parts->scheme + "://" + parts->host : std::string("unparsable"));
    return readyTask(CheckoutOutcome::failed);
  }
  // The prefixes, the return and the title are for an in-app view; the browser needs none.
  return open(std::move(url), std::move(options.cancelPrefixes), std::move(options.successPrefixes),
              std::move(options.title));
}

// Only the URL is used; the unnamed parameters are accepted and ignored, so the success callback
// is not called from here.
Task<CheckoutOutcome> CheckoutWindow::open(std::string url, std::vector<std::string>,
                                           std::vector<std::string>, std::string,
                                           std::function<void(const std::string&)>) {
  return openChecked(std::move(url));
}

Task<CheckoutOutcome> CheckoutWindow::_openExternally(std::string url) {
  return openExternally(std::move(url));
}

}  // namespace quelvo
