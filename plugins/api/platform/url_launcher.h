#pragma once
// Opens URLs in the browser (or the scheme's handler).
#include <string>

#include "foundation/task.h"

namespace quelvo {

// Where a URL is opened: in an application of its own, as the platform does by default, or in a
// web view inside the application (which this desktop does not have).
enum class UrlLaunchMode { externalApplication, platformDefault, inAppWebView };

class UrlLauncher {
 public:
  static constexpr const char* kServiceName = "url_launcher";
  virtual ~UrlLauncher() = default;
  // True when a handler took the URL; false when none could (never throws).
  virtual Task<bool> launch(std::string url) = 0;
  // The same in a mode; without a web view that mode opens nothing.
  virtual Task<bool> launchIn(std::string url, UrlLaunchMode mode) {
    if (mode == UrlLaunchMode::inAppWebView) return readyTask(false);
    return launch(std::move(url));
  }
  // Whether something on this device handles the URL's scheme (never throws).
  virtual Task<bool> canLaunch(std::string url) {
    (void)url;
    return readyTask(true);
  }
};

}  // namespace quelvo
