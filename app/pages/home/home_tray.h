#pragma once
// The tray menu's actions on home and the home status the tray shows. An action first brings home
// to the top; a tunnel item re-reads the tunnel and presses the main control only when the item
// still fits what it reads.
#include <string>

#include "pages/home/home_context.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kAnnouncementsPageRoute = "Announcements Page";

enum class SupportCategory { connection };

// What the support page opens with.
struct SupportPageArgs {
  std::string source;
  std::string prefilledText;
  SupportCategory category = SupportCategory::connection;
};

struct HomeTraySeams {
  // AnnouncementsPage (the inbox) and SupportPage: placeholders until those pages exist.
  Seam<Widget()> announcementsPage;
  Seam<Widget(SupportPageArgs)> supportPage;

  HomeTraySeams();
  HomeTraySeams(const HomeTraySeams&) = delete;
  HomeTraySeams& operator=(const HomeTraySeams&) = delete;

  static void resetForTest();
};

HomeTraySeams& homeTraySeams();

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
