#pragma once
// The trial's card under the home ring: a pure choice of its content from the view, and the card
// that lays that content out.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/home/nopay_home_view.h"
#include "widgets/element.h"
#include "widgets/text.h"

namespace quelvo {

struct NopayCardContent {
  Color accent = Colors::transparent;
  IconData icon;
  bool busy = false;
  std::string title;
  std::optional<std::string> status;
  std::optional<Color> statusColor;
  std::optional<std::string> detail;
  bool detailLink = false;
  std::optional<std::string> fromCountry;
  std::optional<std::string> toCountry;
  std::vector<NopayChip> chips;
  std::optional<std::string> cta;
  std::optional<std::string> linkLabel;
};

// Failed chips first, each group in its order.
std::vector<NopayChip> nopayOrderedChips(const std::vector<NopayChip>& chips);
std::string nopayKeepLabel(const NopayHomeView& view, bool tv);
// Pure: reads the view and TV mode only; flows B and C take their own content first.
NopayCardContent nopayCardContent(const NopayHomeView& view, bool compact, bool tv = false);

struct NopayTrialCardOptions {
  NopayHomeView view;
  bool compact = true;
  std::function<void()> onCta, onChangeCountry, onCardTap;
};
// Keyed "nopay-trial-card"; at most 420 wide; one accessibility node labelled by its title.
Widget NopayTrialCard(NopayTrialCardOptions options);

}  // namespace quelvo
