#pragma once
// The pieces of the trial welcome: the terms box, the outlined choices and the fading divider.
#include <functional>
#include <string>
#include <string_view>

#include "services/my_purch/trial_offer.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/signal_colors.h"

namespace quelvo {

namespace trial_welcome_colors {
inline constexpr Color gradientTop = Color::argb(0xFF14245A);
inline constexpr Color gradientBottom = Color::argb(0xFF070D1C);
inline constexpr Color chip = app_colors::hairline;
inline constexpr Color accent = Color::argb(0xFF7C9BFF);
inline constexpr Color green = signal_colors::confirmed;
inline constexpr Color muted = Color::argb(0xFFA5B4D4);
inline constexpr Color mutedBorder = Color::argb(0x66A5B4D4);
inline constexpr Color box = app_colors::boxTint;
}  // namespace trial_welcome_colors

// The first charge's day in the locale's medium form; the text as it came when it is no date.
std::string trialFirstChargeDay(const TrialOffer& offer, std::string_view locale);

// Two rows: the trial cancels at any time; then the price per period from the first charge.
Widget TrialTerms(const TrialOffer& offer, std::string_view locale);

struct OutlinedChoiceOptions {
  Key key;
  std::string label;
  std::function<void()> onPressed;
  Color border, text;
};
// A full-width outlined button at least 52 high, rounded, with a 1.4 wide border.
Widget OutlinedChoice(OutlinedChoiceOptions options);

// A thin line fading out towards both ends.
Widget OfferDivider();

}  // namespace quelvo
