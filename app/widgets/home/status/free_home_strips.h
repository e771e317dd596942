#pragma once
// The free tariff's strips on home: the upgrade strip, the two continue buttons once the free
// period ended, and the speed-cap banner. They draw and report taps only.
#include <functional>
#include <optional>
#include <string>

#include "widgets/element.h"
#include "widgets/home/status/free_tariff_view.h"

namespace quelvo {

inline constexpr int kFreeDefaultCapMbps = 10;
inline constexpr int kFreeDefaultDiscountPct = 20;

struct FreeHomeUpgradeStripOptions {
  Key key;
  std::function<void()> onTap;
  std::optional<FreeTariffLimitsView> limits;
  std::optional<FreeUpsellView> upsell;
  bool trialOffered = false;
  std::optional<std::string> promoCode;
  std::optional<int> discount;
};
// "ru", or English for every other language.
std::string freeUpgradeStripText(const FreeHomeUpgradeStripOptions& o, const std::string& lang);
Widget FreeHomeUpgradeStrip(FreeHomeUpgradeStripOptions options);

struct FreeHomeContinueButtonOptions {
  Key key;
  std::function<void()> onContinueShared, onTryPersonal;
};
Widget FreeHomeContinueButton(FreeHomeContinueButtonOptions options);

struct FreeSpeedCapBannerOptions {
  Key key;
  std::function<void()> onTap, onDismiss;
  int capMbps = kFreeDefaultCapMbps;
  int unlockedMbps = 400;
};
struct FreeSpeedCapTexts {
  std::string title, action;
};
// "ru", "zh", or English for every other language.
FreeSpeedCapTexts freeSpeedCapTexts(int cap, int unlocked, const std::string& lang);
Widget FreeSpeedCapBanner(FreeSpeedCapBannerOptions options);

}  // namespace quelvo
