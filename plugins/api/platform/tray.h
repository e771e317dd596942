#pragma once
// The system tray icon and its context menu. Operations throw PlatformException when the tray
// cannot do them.
#include <functional>
#include <string>
#include <vector>

#include "channels/method_result.h"
#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

struct TrayMenuItem {
  std::string key;  // empty: not clickable
  std::string label;
  bool enabled = true;
  bool separator = false;

  static TrayMenuItem separatorItem() { return TrayMenuItem{{}, {}, false, true}; }
  friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

class TrayService {
 public:
  static constexpr const char* kServiceName = "tray";
  virtual ~TrayService() = default;
  // Whether the tray service itself can show an icon (the caller checks the tray host on D-Bus).
  virtual bool isAvailable() = 0;
  // Shows the icon from an image file (created on first use).
  virtual Task<void> setIcon(std::string imagePath) = 0;
  virtual Task<void> setContextMenu(std::vector<TrayMenuItem> items) = 0;
  // The text a tray host shows on hover (the indicator's title).
  virtual Task<void> setTooltip(std::string text) = 0;
  // Removes the icon; a later setIcon creates it again.
  virtual Task<void> destroy() = 0;
  // Called with the key of each clicked item.
  [[nodiscard]] virtual Subscription addMenuClickListener(
      std::function<void(const std::string& key)> listener) = 0;
};

}  // namespace quelvo
