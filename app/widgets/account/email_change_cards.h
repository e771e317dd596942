#pragma once
// The e-mail change page's cards: the tone of a notice, the step badge, the stepper and the
// resend wait bar.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo::email_change {

inline constexpr Duration kBadgeInDuration{350};
inline constexpr double kBadgeInFrom = 0.7;
inline constexpr double kContentWidth = 320;
inline const Color kBadgeColor = Color::rgb(0x6A5AE0);
inline const Color kOkColor = Color::rgb(0x2EAD6B);
inline const Color kEmailChangeMuted = app_colors::dimText;

enum class CardTone { neutral, error, ok };

std::string bullets(int64_t count);
Color toneColor(CardTone tone);
Widget CardText(const std::string& text, Color color, double size, Key key = {});
Widget InfoCard(CardTone tone, IconData icon, const std::string& text, Key key);
Widget BadgeCircle(IconData icon, Color color);
// Green and scaled in when ok; otherwise still.
Widget Badge(IconData icon, bool ok);
// Three labelled circles; those before `current` checked, `current` highlighted.
Widget Stepper(const std::vector<std::string>& labels, int current);
// A bar that empties as the wait runs out.
Widget ResendWait(const std::string& text, int64_t left, int64_t total);
Widget OutlinePill(Key key, const std::string& label, std::function<void()> onPressed);

}  // namespace quelvo::email_change
