#pragma once
// What the home trial card, start row and location row say for flows B and C, and which screen
// the home stage logs. Pure over the home view; none means "use flow A's content".
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/home/nopay_home_view.h"
#include "features/nopay/home/nopay_trial_card.h"
#include "widgets/app_icons.h"
#include "widgets/geometry.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {

class NopayEngine;

inline constexpr Color kNopayBcBlue = signal_colors::onCourse;
inline constexpr Color kNopayBcGreen = signal_colors::success;
inline constexpr Color kNopayBcOrange = signal_colors::overdue;

// The home card's content in flows B and C; the fields they leave keep the record's defaults.
std::optional<NopayCardContent> nopayBcCardContent(const NopayHomeView& view, bool compact);
std::vector<NopayChip> nopayBChips(const NopayHomeView& view);
std::string nopayCLeftOf(const NopayHomeView& view);
std::optional<std::string> nopayBcStartTitle(const NopayHomeView& view);
std::optional<std::string> nopayBcStartCaption(const NopayHomeView& view);
std::optional<std::string> nopayBcRowTail(const NopayHomeView& view);
// Logs the B/C screen of the home stage; false: the caller logs flow A's.
bool nopayBcLogStage(NopayEngine& engine, const NopayHomeView& view, bool compact);

}  // namespace quelvo
