#pragma once
// Links to the product's site are moved onto the site base that works here before they are opened
// or shared; launchUrl is the door through which pages open a URL in the browser.
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

class QuelvoOutboundLinks {
 public:
  // https on port 443, no user information, one of the site hosts.
  static bool isWebsite(const std::string& uri);
  // A main-site link on the chosen site base (never fails; anything else comes back unchanged).
  static Task<std::string> resolve(std::string uri);
  // resolve() for a text that is a URI; other texts unchanged.
  static Task<std::string> resolveText(std::string text);
  // The site hosts and the hosts of both site bases.
  static std::vector<std::string> ownedHosts();

  static void resetForTest();
};

enum class LaunchMode { platformDefault, externalApplication, inAppWebView };

// Opens the resolved URI with the platform's launcher; false when nothing was opened: a text that
// is no URI, a scheme outside kOpenableLinkSchemes, an account switch while the link was
// resolved, or a launcher that refused.
Task<bool> launchUrl(std::string uri, LaunchMode mode = LaunchMode::platformDefault);

}  // namespace quelvo
