#pragma once
// The pieces of the home screen whose modules are not built yet, each drawing nothing (or opening
// nothing) until its module installs itself; tests replace single seams.
#include <any>
#include <functional>

#include "foundation/task.h"
#include "models/active_service.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

struct HomeViewSeams {
  // Elements drawn by other modules: the trial welcome, the company strip, the update and invite
  // banners, the home cards, the bell, gift and referral buttons.
  Seam<Widget()> trialWelcome;
  Seam<Widget()> companyStrip;
  Seam<Widget()> updateBanner;
  Seam<Widget()> inviteBanner;
  Seam<Widget()> homeCard;
  Seam<Widget()> announcementBell;
  Seam<Widget()> giftButton;
  Seam<Widget()> referralButton;
  Seam<Widget()> assistantTrigger;
  // ServerSettingsPage for a service (none: the route's placeholder page).
  Seam<Widget(ActiveServicePtr)> serverSettingsPage;

  HomeViewSeams();
  HomeViewSeams(const HomeViewSeams&) = delete;
  HomeViewSeams& operator=(const HomeViewSeams&) = delete;
  static void resetForTest();
};

HomeViewSeams& homeViewSeams();

}  // namespace quelvo
