/*
 * Draws a card whose header shows or hides the children below it. ExpandableCard wraps the options
 * in a stateful widget, and its state keeps a single flag. A tap on the header flips the flag
 * inside setState, and the next build derives the arrow, the semantics and the list of children
 * from it.
 */
#include "widgets/expandable_card.h"

#include "widgets/semantics.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// Declared ahead because the widget names its state as a template argument, while the state in
// turn needs the widget type.
class ExpandableCardState;

class ExpandableCardWidget : public StatefulOf<ExpandableCardWidget, ExpandableCardState> {
 public:
  explicit ExpandableCardWidget(ExpandableCardOptions o) : o(std::move(o)) {}
  ExpandableCardOptions o;
  std::string typeName() const override { return "ExpandableCard"; }
};

constexpr double kRadius = 16;

class ExpandableCardState : public State<ExpandableCardWidget> {
 public:
  // The option is read only here, so it sets the starting position and a later change to it does
  // not move the card.
  void initState() override { expanded_ = widget().o.initiallyExpanded; }

  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    Widget header = Padding(
        EdgeInsets::all(14),
        Row({Icon(o.icon, {.size = 22, .color = o.accent}), SizedBox(12, 0),
             Expanded(Column(
                 {Text(o.title,
                       {.style = {.weight = FontWeight::semiBold, .color = Colors::white}}),
                  Text(o.subtitle, {.style = {.size = 12, .color = Color::argb(0xFF9AA9C4)}})},
                 {.crossAxisAlignment = CrossAxisAlignment::start,
                  .mainAxisSize = MainAxisSize::min})),
             Icon(expanded_ ? Icons::expandLess : Icons::expandMore,
                  {.size = 22, .color = Colors::white})}));
    Widgets column;
    // The header's key is built from the card's, so a card keyed "faq" has the header
    // "faq-header". The focus ring shares the card's corner radius.
    column.push_back(Semantics(
        {.expanded = expanded_,
         .child = MakeTvFocusRing(
             GestureDetector({.key = Key(o.key.value() + "-header"),
                              .onTap = [this] { setState([&] { expanded_ = !expanded_; }); },
                              .child = header}),
             kRadius)}));
    // While collapsed, the children are left out of the column rather than hidden. They are
    // copied, not moved, because the options must still hold them for the next build.
    if (expanded_) {
      for (const auto& child : o.children) column.push_back(child);
    }
    return Container(
        {.key = o.key,
         .decoration =
             BoxDecoration{.color = o.background, .radius = BorderRadius::circular(kRadius)},
         .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min})});
  }

 private:
  bool expanded_ = false;
};

}  // namespace

Widget ExpandableCard(ExpandableCardOptions options) {
  return make<ExpandableCardWidget>(std::move(options));
}

}  // namespace quelvo
