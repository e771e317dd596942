/*
 * Passes a URI to the desktop's default handler and reports the outcome as a bool; failures are
 * logged rather than thrown.
 */
#include "desktop/uri_launch.h"

#include <gio/gio.h>

#include "foundation/gio_async.h"
#include "foundation/log.h"

namespace quelvo::desktop {
namespace {
constexpr Logger kUriLaunchLog("launcher");
}

Task<bool> launchDefaultForUri(std::string uri) {
  // Only the presence of a scheme is tested: "notes.txt" yields null and is refused.
  gchar* parsed = g_uri_parse_scheme(uri.c_str());
  if (!parsed) {
    kUriLaunchLog.debug("refused text that is not a URI");
    co_return false;
  }
  // Only the scheme is logged: links may carry codes and tokens.
  const std::string scheme = parsed;
  g_free(parsed);
  // The lambda borrows uri, which stays alive in the coroutine frame during the wait.
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, cb, ud);
  });
  GError* error = nullptr;
  const bool ok = g_app_info_launch_default_for_uri_finish(r, &error);
  if (error) {
    kUriLaunchLog.debug("no handler took a {} link: {}", scheme, error->message);
    g_error_free(error);
  }
  co_return ok;
}

}  // namespace quelvo::desktop
