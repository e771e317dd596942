/*
 * Opens menus in an overlay and hands the choice back through a task. showMenu measures the
 * entries, places the card near its anchor and inserts an overlay entry; a tap on an item, a tap
 * on the barrier and Escape all end in one closure that removes the entry and completes the task.
 * The menu button and the drop-down are stateful widgets that await this task, check that they are
 * still alive and then call their callbacks.
 */
#include "widgets/menu.h"

#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/focus.h"
#include "widgets/inherited.h"
#include "widgets/overlay.h"
#include "widgets/root_view.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

// Both heights are used twice, for drawing the rows and for working out the menu's height before
// layout. Changing how a row is drawn without them would misplace the menu.
constexpr double kItemHeight = 48;
constexpr double kDividerHeight = 9;

// Builds the card with one row per entry. Tapping an enabled row passes its value to choose; the
// card itself knows nothing of overlays or closing.
Widget menuCard(const ThemeData& t, const std::vector<MenuEntry>& entries,
                const std::function<void(const std::string&)>& choose) {
  Widgets rows;
  for (const auto& e : entries) {
    if (e.divider) {
      rows.push_back(Divider({.space = kDividerHeight}));
      continue;
    }
    Widget content = e.child;
    // A custom child replaces icon and label, but still gets the check mark, the fixed height and
    // the tap handling below.
    if (!content) {
      Color fg = e.enabled ? t.onSurface : t.disabled;
      Widgets parts;
      if (e.icon) parts.push_back(Icon(*e.icon, {.size = 20, .color = fg}));
      parts.push_back(Expanded(Text(e.label, {.style = {.size = 15.0, .color = fg},
                                              .maxLines = 1,
                                              .overflow = TextOverflow::ellipsis})));
      content = Row(parts, {.spacing = 12});
    }
    if (e.selected)
      content =
          Row({Expanded(content),
               Icon(Icons::check, {.key = Key("menu-selected"), .size = 20, .color = t.primary})},
              {.spacing = 12});
    // Copied so that the tap handler owns its value and does not refer to the entry, which may be
    // gone by the time of the tap.
    std::string value = e.value;
    // Without a key of its own, an entry with value "copy" gets "menu-item-copy", so values should
    // differ within a menu. A disabled entry keeps its row but has no tap handler.
    rows.push_back(GestureDetector(
        {.key = e.key.empty() ? Key("menu-item-" + e.value) : e.key,
         .onTap = e.enabled ? std::function<void()>([choose, value] { choose(value); }) : nullptr,
         .enabled = e.enabled,
         .label = e.label,
         .child = SizedBox({.height = kItemHeight,
                            .child = Padding(EdgeInsets::symmetric(16, 0),
                                             Align({.alignment = Alignment::centerLeft(),
                                                    .child = content}))})}));
  }
  return Container(
      {.key = Key("menu-card"),
       .padding = EdgeInsets::symmetric(0, 8),
       .decoration =
           BoxDecoration{.color = t.surface,
                         .border = {1, t.outline.withAlpha(0.4)},
                         .radius = BorderRadius::circular(10),
                         .shadows = {BoxShadow{
                             .color = Color::argb(0x33000000), .offset = {0, 4}, .blur = 16}}},
       .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                              .mainAxisSize = MainAxisSize::min})});
}

}  // namespace

Task<std::optional<std::string>> showMenu(BuildContext& context, Rect anchor,
                                          std::vector<MenuEntry> entries, double width,
                                          std::string dismissLabel) {
  Completer<std::optional<std::string>> done;
  // The overlay sits above the application's theme: the menu keeps the one it was opened in.
  const ThemeData theme = themeOf(context);
  OverlayState* overlay = OverlayState::of(context);
  // Falls back to the root's overlay when the context has none above it. With neither, the task
  // completes at once with nothing, as if the menu had been dismissed.
  if (!overlay) overlay = context.root().overlay();
  if (!overlay) {
    done.complete(std::nullopt);
    return done.future();
  }
  Size screen = context.root().media().size;
  // Starts with the card's padding of 8 above and 8 below. Three items and a divider make 16 + 3 *
  // 48 + 9 = 169.
  double height = 16;
  for (auto& e : entries) height += e.divider ? kDividerHeight : kItemHeight;
  double top = anchor.bottom() + 4;
  // Flips above the anchor only if the menu overflows below and fits there with its margin of 8.
  // On a screen 720 high, with an anchor from 600 to 640 and a menu of 169, top is 644; 813
  // exceeds 712, so top becomes 600 - 169 - 4 = 427.
  if (top + height > screen.height - 8 && anchor.top() - height - 4 >= 8)
    top = anchor.top() - height - 4;
  // Covers the case where neither side has room: the menu slides up until it fits. The outer max
  // wins for a menu taller than the screen, which then starts at 8.
  top = std::max(8.0, std::min(top, screen.height - height - 8));
  // On a screen 400 wide, a menu of 220 has its left edge at 172 at most, so an anchor at 300
  // gives 172. The inner max keeps the upper bound from falling below the lower one, which
  // std::clamp does not allow.
  double left = std::clamp(anchor.x, 8.0, std::max(8.0, screen.width - width - 8));
  // Created empty because the builder needs the closing closure, and that closure needs a handle
  // to the entry.
  auto entry = std::make_shared<OverlayEntry>(nullptr);
  std::weak_ptr<OverlayEntry> weak = entry;
  // Escape dismisses the menu while it is open (before it would reach the page below). The entry
  // owns the handler's subscription: the handler itself holds it weakly, so neither keeps the
  // other (nor the focus manager) alive.
  auto escape = std::make_shared<Subscription>();
  std::weak_ptr<Subscription> escapeHandle = escape;
  // The single way out for a choice and for a dismissal. The handles are weak because the entry's
  // builder holds this closure; a strong one would form a cycle and keep the entry alive.
  auto finish = [done, weak, escapeHandle](std::optional<std::string> v) {
    if (auto s = escapeHandle.lock()) s->reset();
    if (auto e = weak.lock()) e->remove();
    done.complete(std::move(v));
  };
  *escape = context.root().focus().addKeyHandler([finish](const KeyEvent& e) {
    // False lets the key travel on, so key releases and keys other than Escape are not swallowed
    // here.
    if (!e.down || e.key != "Escape") return false;
    finish(std::nullopt);
    return true;
  });
  *entry = OverlayEntry([=, owned = escape](BuildContext&) {
    (void)owned;
    // Comes first in the stack and fills it, so it lies beneath the card and catches the taps that
    // miss it.
    Widget barrier = GestureDetector({.key = Key("menu-barrier"),
                                      .onTap = [finish] { finish(std::nullopt); },
                                      .label = dismissLabel,
                                      .child = SizedBox({})});
    if (dismissLabel.empty()) barrier = ExcludeSemantics(barrier);
    // Modal to the keyboard: Tab stays among the entries, the arrows move along them.
    return Semantics(
        {.role = SemanticsRole::dialog,
         .child = Stack(
             {PositionedFill(barrier),
              Positioned({.left = left,
                          .top = top,
                          .width = width,
                          .child = Semantics(
                              {.role = SemanticsRole::list,
                               .child = Provide(theme, menuCard(theme, entries,
                                                                [finish](const std::string& v) {
                                                                  finish(v);
                                                                }))})})},
             {.fit = StackFit::expand})});
  });
  // Inserted once the builder is in place. The caller gets its future straight away, and finish
  // completes it later.
  overlay->insert(entry);
  return done.future();
}

namespace {

class MenuButtonWidget : public StatefulWidget {
 public:
  PopupMenuOptions o;
  std::unique_ptr<StateBase> createState() const override;
};

// Draws either the given child made tappable or the default icon button; both lead to open, which
// starts the task without waiting for it.
class MenuButtonState : public State<MenuButtonWidget> {
 public:
  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    Widget child =
        o.child
            ? o.child
            : IconButton(
                  {.icon = Icons::moreVert, .onPressed = [this] { open(); }, .tooltip = o.tooltip});
    if (o.child)
      child = GestureDetector(
          {.onTap = [this] { open(); }, .label = o.tooltip, .tooltip = o.tooltip, .child = child});
    return child;
  }

 private:
  Task<void> openTask() {
    // Taken before the wait, because the button may be unmounted while the menu is open. After the
    // wait it must be tested before widget() is touched.
    auto alive = this->alive();
    auto chosen = co_await showMenu(context(), context().globalRect(), widget().o.entries,
                                    widget().o.width, widget().o.dismissLabel);
    if (!alive) co_return;
    // The options are read anew after the wait, so a rebuild during the open menu means the newer
    // callback is called.
    if (chosen && widget().o.onSelected) widget().o.onSelected(*chosen);
    if (!chosen && widget().o.onCanceled) widget().o.onCanceled();
  }
  void open() { spawn(openTask(), "popup-menu"); }
};
std::unique_ptr<StateBase> MenuButtonWidget::createState() const {
  return std::make_unique<MenuButtonState>();
}

class DropdownWidget : public StatefulWidget {
 public:
  DropdownOptions o;
  std::unique_ptr<StateBase> createState() const override;
};

// Shows the label that belongs to the current value and leaves keeping the value to the owner: a
// pick is reported through onChanged, and the text changes once the widget is rebuilt with a new
// value.
class DropdownState : public State<DropdownWidget> {
 public:
  Widget build(BuildContext& context) override {
    const auto& t = themeOf(context);
    const auto& o = widget().o;
    bool enabled = static_cast<bool>(o.onChanged);
    std::string shown = o.hint;
    bool hint = true;
    // Dividers are passed over, as their empty value could match an empty selection. If no item
    // matches, the hint stays and is drawn in the muted colour; if several match, the last one's
    // label shows.
    for (auto& i : o.items)
      if (!i.divider && i.value == o.value) shown = i.label, hint = false;
    // Takes precedence over both the hint and the selected item's label.
    if (o.fixedLabel) shown = *o.fixedLabel, hint = false;
    Color fg = !enabled ? t.disabled : hint ? t.muted : t.onSurface;
    return GestureDetector(
        {.onTap =
             enabled ? std::function<void()>([this] { spawn(openTask(), "dropdown"); }) : nullptr,
         .enabled = enabled,
         .child = DecoratedBox(
             BoxDecoration{.color = t.surface,
                           .border = {1, t.outline},
                           .radius = BorderRadius::circular(12)},
             SizedBox(
                 {.height = 48,
                  .child = Padding(EdgeInsets::symmetric(14, 0),
                                   Row({Expanded(Text(shown, {.style = {.size = 15.0, .color = fg},
                                                              .maxLines = 1,
                                                              .overflow = TextOverflow::ellipsis})),
                                        Icon(Icons::expandMore, {.size = 22, .color = fg})}))}))});
  }

 private:
  Task<void> openTask() {
    auto alive = this->alive();
    // Measured before the menu opens: the rectangle is the anchor, and its width makes the menu as
    // wide as the field.
    Rect r = context().globalRect();
    auto chosen = co_await showMenu(context(), r, widget().o.items, r.width);
    if (!alive || !chosen) co_return;
    const auto& o = widget().o;
    // Picking the value already shown is not reported, except with a fixed label, where each pick
    // counts. onChanged is tested again because a rebuild may have disabled the field while the
    // menu was open.
    if (o.onChanged && (o.fixedLabel || *chosen != o.value)) o.onChanged(*chosen);
  }
};
std::unique_ptr<StateBase> DropdownWidget::createState() const {
  return std::make_unique<DropdownState>();
}

}  // namespace

Widget PopupMenuButton(PopupMenuOptions options) {
  return withOptions<MenuButtonWidget>(std::move(options));
}

Widget Dropdown(DropdownOptions options) { return withOptions<DropdownWidget>(std::move(options)); }

}  // namespace quelvo
