#pragma once
// The tray menu's actions on home and the home status the tray shows. An action first brings home
// to the top; a tunnel item re-reads the tunnel and presses the main control only when the item
// still fits what it reads. The inbox and help items open their pages by route and leave the
// menu while those pages are not registered.
#include <string>

#include "pages/home/home_context.h"
#include "utils/app_routes.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

// Whether a tunnel item of the menu fits the state home shows now ("vpn" always does).
bool trayItemFits(const std::string& key, ConnectState state);

class HomeTray {
 public:
  explicit HomeTray(HomeContext& context) : ctx_(context) {}

  Task<void> _trayAction(std::string key);
  void _syncDesktopTray(const std::string& languageCode);

 private:
  static Task<void> trayAction(HomeContext* ctx, std::string key);

  HomeContext& ctx_;
};

}  // namespace quelvo
