/*
 * Builds a focusable column with one row for automatic and one for each protocol in the arguments,
 * and closes with the row the user picks. A tap runs _choose(), which compares the pick with the
 * current setting, may wait for the confirm dialog, and then pops the page with a TvProtocolChoice
 * that travels back through openTvProtocolPage(). The focus nodes belong to the state object and
 * the rows only get pointers to them, so build() has to run before the first focus request can
 * find the selected row.
 */
#include "pages/tv/tv_protocol_page.h"

#include <map>
#include <string>

#include "localization/translations.h"
#include "pages/bar_page_scroll.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/app_colors.h"
#include "widgets/back_title_bar.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/inherited.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/signal_colors.h"
#include "widgets/texts/texts.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

constexpr double kRowRadius = 14;
constexpr Color kSelectedColor = Color::argb(0xFF1C3A66);
constexpr Color kWarningColor = Color::argb(0xFF3A2E12);

std::string displayName(VPNProtocolType type) { return std::string(displayLabel(type)); }

// The confirm dialog of a switch with the tunnel up: its confirm button has the focus.
Task<bool> confirmDisconnect(BuildContext& context) {
  DialogOptions o;
  o.name = "tv-protocol-confirm";
  o.builder = [](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    // Pops the dialog with a plain bool inside std::any, matching the showDialog<bool>() below.
    // The navigator pointer is captured by value, because the tap comes after this builder has
    // returned.
    auto answer = [nav](bool yes) {
      if (nav) nav->pop(std::any(yes));
    };
    // The reference capture serves only while the builder runs; onTap copies answer and yes for
    // later. The radius 23 is half of the height 46, which fits the stadium ends.
    auto button = [&](const char* key, const std::string& text, bool yes, bool focused) {
      return MakeTvFocusable(
          {.key = Key(key),
           .child = Container(
               {.height = 46.0,
                .padding = EdgeInsets::symmetric(18, 0),
                .decoration = BoxDecoration{.color = yes ? kSelectedColor : app_colors::darkCard,
                                            .stadium = true},
                .alignment = Alignment::center(),
                .child = Text(text, {.style = {.size = 15.0, .color = Colors::white},
                                     .align = TextAlign::center})}),
           .onTap = [answer, yes] { answer(yes); },
           .radius = 23,
           .autofocus = focused,
           .semanticLabel = text});
    };
    return DialogCard({.maxWidth = 420.0,
                       .decoration = BoxDecoration{.color = app_colors::darkCard,
                                                   .radius = BorderRadius::circular(20)},
                       .child = DialogCardColumn(
                           {DialogTitleText(tr("tv_protocol_switch_confirm_title")),
                            Text(tr("tv_protocol_switch_confirm_body"),
                                 {.style = {.size = 14.0, .color = app_colors::muted},
                                  .align = TextAlign::center}),
                            button("tv-protocol-confirm-action",
                                   tr("tv_protocol_switch_confirm_action"), true, true),
                            button("tv-protocol-confirm-cancel", tr("cancel"), false, false)})});
  };
  Task<std::optional<bool>> showing = showDialog<bool>(context, std::move(o));
  const std::optional<bool> answer = co_await showing;
  // A dialog closed without an answer counts as a refusal.
  co_return answer.value_or(false);
}

class TvProtocolPageState : public State<TvProtocolPage> {
 public:
  void initState() override {
    // The nodes of the protocol rows are created in build(), so focus waits for the end of the
    // frame. The token is tested first, since the state may be gone by then and this would dangle.
    addPostFrameCallback([alive = alive(), this] {
      if (alive) _focusSelected();
    });
  }

  Widget build(BuildContext& context) override {
    const auto& a = widget().args;
    BuildContext* at = &context;
    Widget bar = BackTitleBar(*at, tr("vpn_protocol"), Key("tv-protocol-back"));
    Widgets rows{
        _warning(),
        SizedBox(0, 16),
        _row(Key("tv-protocol-auto"), &_automaticNode,
             Column({Text(tr("tv_protocol_automatic"), {.style = {.size = 16.0,
                                                                  .weight = FontWeight::semiBold,
                                                                  .color = Colors::white}}),
                     Text(tr("tv_protocol_automatic_hint",
                             TrNamedArgs{{"protocol", displayName(a.current)}}),
                          {.style = {.size = 13.0, .color = app_colors::muted}})},
                    {.crossAxisAlignment = CrossAxisAlignment::start,
                     .mainAxisSize = MainAxisSize::min}),
             a.automatic, tr("tv_protocol_automatic"), TvProtocolChoice{}),
        SizedBox(0, 20),
        Text(tr("tv_protocol_manual_section"),
             {.key = Key("tv-protocol-manual-section"),
              .style = {.size = 14.0, .weight = FontWeight::semiBold, .color = app_colors::muted}}),
        SizedBox(0, 8)};
    for (VPNProtocolType type : a.protocols) {
      Widget label = a.labelBuilder ? a.labelBuilder(type)
                                    : Text(displayName(type),
                                           {.style = {.size = 16.0, .color = Colors::white}});
      // Taking &_nodes[type] creates the node on the first build and finds the same one on later
      // builds. std::map doesn't move its elements on insertion, so the pointers given to earlier
      // rows stay valid. A protocol row is marked only in manual mode; with automatic on, the
      // current protocol appears just in the hint of the automatic row.
      rows.push_back(_row(Key("tv-protocol-" + std::string(wireName(type))), &_nodes[type],
                          std::move(label), !a.automatic && type == a.current, displayName(type),
                          TvProtocolChoice{type}));
      rows.push_back(SizedBox(0, 8));
    }
    Widget body =
        BarPageScroll(context, Key("tv-protocol-scroll"),
                      Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min}));
    return PrimaryBackground(BarOverBody(body, bar), BgType::simple, Key("tv-protocol-page"));
  }

 private:
  Widget _warning() {
    return Container(
        {.key = Key("tv-protocol-warning"),
         .padding = EdgeInsets::all(14),
         .decoration =
             BoxDecoration{.color = kWarningColor, .radius = BorderRadius::circular(kRowRadius)},
         .child = Row({Icon(Icons::warning, {.size = 22, .color = Colors::white}), SizedBox(10, 0),
                       Expanded(Text(tr("tv_protocol_switch_warning"),
                                     {.style = {.size = 14.0, .color = Colors::white}}))})});
  }

  Widget _row(Key key, FocusNode* node, Widget label, bool selected, const std::string& name,
              TvProtocolChoice choice) {
    // An unselected row reserves the 22 units of the check icon, so every label gets the same
    // width.
    Widget end = selected ? Icon(Icons::check, {.size = 22, .color = signal_colors::activeGreen})
                          : SizedBox(22, 0);
    return MakeTvFocusable(
        {.key = key,
         .child = Container(
             {.padding = EdgeInsets::symmetric(16, 14),
              .decoration = BoxDecoration{.color = selected ? kSelectedColor : app_colors::darkCard,
                                          .radius = BorderRadius::circular(kRowRadius)},
              .child = Row({Expanded(std::move(label)), SizedBox(10, 0), end})}),
         .onTap = [this, choice] { spawn(_choose(choice), "tv protocol choice"); },
         .radius = kRowRadius,
         .focusNode = node,
         .semanticLabel = name});
  }

  FocusNode* selectedNode() {
    const auto& a = widget().args;
    if (a.automatic) return &_automaticNode;
    // Uses find() and not [], which would add a node that no row owns. A current protocol missing
    // from the listed ones has no node, and the focus falls back to the automatic row.
    const auto it = _nodes.find(a.current);
    if (it == _nodes.end()) return &_automaticNode;
    return &it->second;
  }
  void _focusSelected() { selectedNode()->requestFocus(); }

  Task<void> _choose(TvProtocolChoice choice) {
    const auto& a = widget().args;
    // An empty choice stands for automatic, so it equals the setting just when automatic is on.
    // Picking the current protocol while automatic is on is a real change: it pins that protocol.
    const bool same =
        choice.protocol ? (!a.automatic && *choice.protocol == a.current) : a.automatic;
    if (same) {
      // Pops without a value, so the opener gets no choice to apply.
      MyNavigator::pop(context());
      co_return;
    }
    // Taken before the wait, because the page can be destroyed while the dialog is open; after it,
    // context() may be used only if the token still holds.
    const Alive alive = this->alive();
    if (a.tunnelUp) {
      Task<bool> asking = confirmDisconnect(context());
      const bool confirmed = co_await asking;
      if (!alive || !confirmed) co_return;
    }
    MyNavigator::pop(context(), std::any(choice));
  }

  FocusNode _automaticNode{"auto"};
  std::map<VPNProtocolType, FocusNode> _nodes;
};

}  // namespace

std::unique_ptr<StateBase> TvProtocolPage::createState() const {
  return std::make_unique<TvProtocolPageState>();
}

Widget MakeTvProtocolPage(TvProtocolPageArgs args) { return make<TvProtocolPage>(std::move(args)); }

Task<std::optional<TvProtocolChoice>> openTvProtocolPage(BuildContext& context,
                                                         TvProtocolPageArgs args) {
  // An empty optional means the page closed without a new pick, while a choice with an empty
  // protocol means automatic. Callers have to keep the two apart.
  return pages().openFor<TvProtocolChoice>(context, kTvProtocolPageRoute, args);
}

}  // namespace quelvo
