#pragma once
// The recurring page's shared pieces: its buttons, its secondary lines and its card frames.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "widgets/basic.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/key.h"
#include "widgets/text.h"
#include "widgets/widget.h"

namespace quelvo::recurring_parts {

inline constexpr Color kRecurringRed = Color::argb(0xFFFF5A5F);
inline constexpr Color kRecurringOrange = Color::argb(0xFFFF9F43);
inline constexpr Color kRecurringViolet = Color::argb(0xFFA27BFF);
inline constexpr Color kRecurringDark = Color::argb(0xFF243049);

// 36 high with a 13-point semi-bold label; without an action it is shown disabled.
Widget ActionButton(Key key, const std::string& label, std::function<void()> action, bool filled,
                    bool danger = false);
struct LineOptions {
  std::optional<Color> color;
  Key key;
  std::optional<FontWeight> weight;
};
// One line of body text in size 14, muted blue unless coloured, followed by a gap of 6.
Widget Line(const std::string& text, LineOptions options = {});
// A dark card with a border; a group named `name` for screen readers, so that the same button
// on two cards is told apart.
Widget Card(Key key, std::string name, Widgets rows, Color border = checkout_colors::border);
// A highlighted box inside a card.
Widget Box(Key key, Widget child);

}  // namespace quelvo::recurring_parts
