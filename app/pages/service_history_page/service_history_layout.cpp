// The history page's layout: the app bar, the always-pullable list with the loading, error and
// empty displays, the intro and the five status groups; and where the page is opened from.
#include "localization/translations.h"
#include "pages/service_history_page/service_history_state.h"
#include "services/my_api/my_api.h"
#include "utils/app_bar_inset.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/back_bar_page.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/notice_impression.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/suspended_services/suspended_seams.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

// Limits the column on wide windows. The side padding of 16 lies inside it, so a card is at most
// 640 - 32 = 608 wide.
constexpr double kHistoryListWidth = 640;

// The shared form of the error and the empty display. The button may be a null widget, as the
// empty display passes it, and then its gap is left out too.
Widget historyStateMessage(const std::string& key, IconData icon, const std::string& title,
                           const std::string& body, Widget button) {
  Widgets rows{
      IconMark(64, {.color = Color::argb(0xFF16223A), .circle = true},
               Icon(icon, {.size = 30, .color = app_colors::muted})),
      SizedBox(0, 14),
      Text(title, {.style = {.size = 17, .weight = FontWeight::bold, .color = Colors::white},
                   .align = TextAlign::center}),
      SizedBox(0, 6),
      Text(body, {.style = {.size = 14, .color = app_colors::muted}, .align = TextAlign::center})};
  if (button) {
    rows.push_back(SizedBox(0, 16));
    rows.push_back(button);
  }
  return Padding(EdgeInsets{.top = 80},
                 Column(std::move(rows), {.key = Key(key), .mainAxisSize = MainAxisSize::min}));
}

// A dot, the title and a pill with the number of services. The pill's fill is the group's own
// colour at low opacity, so one colour is enough for the whole heading.
Widget historyGroupHeader(const std::string& key, const std::string& title, size_t count,
                          Color color) {
  return Padding(
      EdgeInsets{.top = 18, .bottom = 10},
      Row({Container({.width = 8,
                      .height = 8,
                      .decoration = BoxDecoration{.color = color, .circle = true}}),
           SizedBox(8, 0),
           Text(title, {.style = {.size = 14, .weight = FontWeight::semiBold, .color = color}}),
           SizedBox(8, 0),
           Container(
               {.padding = EdgeInsets::symmetric(7, 1),
                .decoration = BoxDecoration{.color = color.withOpacity(0.16),
                                            .radius = BorderRadius::circular(8)},
                .child = Text(std::to_string(count), {.style = {.size = 11, .color = color}})})},
          {.key = Key(key)}));
}

struct HistoryGroup {
  const char* name;
  // A translation key and not a text: it is looked up at each build, so the table can be constant
  // and still follow the language.
  const char* titleKey;
  Color color;
  // A plain function pointer, so the test cannot capture anything and has to decide from the item
  // alone.
  bool (*holds)(const ServiceHistoryItem&);
};

// The order here is the order on the page. _items runs every test over the whole list, so a
// service that passes two tests would appear twice and one that passes none would be left out; a
// new status needs exactly one group that accepts it.
const HistoryGroup kHistoryGroups[] = {
    {"suspended", "service_history_group_suspended", Color::argb(0xFFFFB86B),
     [](const ServiceHistoryItem& i) { return i.isSuspended(); }},
    {"active", "service_history_group_active", Color::argb(0xFF78D6A2),
     [](const ServiceHistoryItem& i) { return i.isActive(); }},
    {"pending", "service_history_group_pending", Color::argb(0xFF8FA9FF),
     [](const ServiceHistoryItem& i) { return i.isPending(); }},
    {"unknown", "service_history_group_unknown", Color::argb(0xFF789BDD),
     [](const ServiceHistoryItem& i) { return !i.hasKnownStatus(); }},
    {"deleted", "service_history_group_deleted", Color::argb(0xFF8C9BB5),
     [](const ServiceHistoryItem& i) { return i.isCanceled(); }},
};

}  // namespace

Widget ServiceHistoryPageState::build(BuildContext& context) {
  const Alive alive = this->alive();
  // The items stay data: each is built, aligned to the list's width, only near the view.
  auto items =
      std::make_shared<const std::vector<std::function<Widget(BuildContext&)>>>(_items(context));
  // The builder shares ownership of the item list, because rows are asked for while scrolling,
  // after build has returned.
  Widget scroll = ListView(
      {.key = Key("service-history-list"),
       .padding = EdgeInsets{.top = appBarInset(context, 8), .bottom = 24},
       .itemCount = static_cast<int>(items->size()),
       .itemBuilder = [items](BuildContext& c, int i) -> Widget {
         return Align(
             {.alignment = Alignment::topCenter(),
              .child = ConstrainedBox({.maxWidth = kHistoryListWidth,
                                       .child = Padding(EdgeInsets{.left = 16, .right = 16},
                                                        (*items)[static_cast<size_t>(i)](c))})});
       },
       // A few screens beyond the view: an ordinary account's list is built whole.
       .cacheExtent = 1200});
  // Wraps the list in every state: _items returns at least one entry, so the loading, error and
  // empty displays can be pulled as well. A pull after the page has gone gets a finished task
  // instead of a load.
  Widget body = RefreshIndicator({.onRefresh = [this, alive]() -> Task<void> {
                                    if (!alive) return readyTask();
                                    return _load();
                                  },
                                  .child = scroll});
  return BackBarPage(context, tr("service_history_title"), Key("service-history-back"),
                     std::move(body), Key("service-history-page"));
}

// Chooses what the list holds. Data comes first: while _result still has a list, neither a running
// load nor the error display replaces it. Without data a running load shows the spinner, and
// otherwise the error appears. Each entry is a function, so that cards can be built late.
std::vector<std::function<Widget(BuildContext&)>> ServiceHistoryPageState::_items(
    BuildContext& context) {
  using Item = std::function<Widget(BuildContext&)>;
  // Wraps a finished widget as a list of one entry, which serves both as a whole answer and,
  // through front(), as a single row.
  const auto ready = [](Widget w) -> std::vector<Item> {
    return {[w](BuildContext&) { return w; }};
  };
  // The data's items as wide as the list's column.
  const auto stretched = [](Widget w) {
    return Column({std::move(w)}, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .mainAxisSize = MainAxisSize::min});
  };
  const Alive alive = this->alive();
  // The order matters, as each test makes the next one valid. A success without a value counts as
  // no data and leads to the error display.
  const bool hasData = _result && _result->isSuccess() && _result->value();
  if (!hasData && _loading) {
    return ready(SizedBox(
        {.height = 320.0, .child = Center(PrimaryLoading(28, Key("service-history-loading")))}));
  }
  // Reached only when nothing is loading, so the retry button does not stand beside a running
  // load.
  if (!hasData) {
    const std::string retry = tr("retry");
    Widget message =
        historyStateMessage("service-history-error", app_icons::cloudOff,
                            tr("renewal_list_error_title"), tr("service_history_error"),
                            OutlinedButton({.key = Key("service-history-retry"),
                                            .label = retry,
                                            .icon = Icons::refresh,
                                            .onPressed =
                                                [this, alive] {
                                                  if (alive)
                                                    spawn(_load(), "service history retry");
                                                },
                                            .tooltip = retry,
                                            .foreground = Colors::white}));
    // Copied for the notice's identity, such as 5:12, so the identity belongs to the failure this
    // build shows; the stillCurrent test reads the live member instead.
    const auto episode = _errorEpisode;
    return ready(
        NoticeImpression({.reason = "service_history_load_failed",
                          .severity = "error",
                          .presentation = "panel",
                          .screen = std::string(kServiceHistoryScreen),
                          .identity = episode ? std::optional(std::to_string(episode->first) + ":" +
                                                              std::to_string(episode->second))
                                              : std::nullopt,
                          .stillCurrent = [this, alive]() -> std::optional<bool> {
                            // A failure from before a change of account is no longer current, even
                            // if the page still shows it.
                            return alive && mounted() && _errorEpisode &&
                                   _errorEpisode->first == MyAPI::accountRevision().value();
                          },
                          .child = message}));
  }
  const auto& items = *_result->value();
  if (items.empty()) {
    return ready(historyStateMessage("service-history-empty", app_icons::history,
                                     tr("service_history_empty_title"),
                                     tr("service_history_empty_body"), Widget()));
  }
  std::vector<Item> out = ready(stretched(Text(
      tr("service_history_intro"),
      {.key = Key("service-history-intro"), .style = {.size = 14, .color = app_colors::muted}})));
  // The cards read the page's state when built: a change rebuilds the page and so the list.
  auto shown = std::make_shared<const std::vector<ServiceHistoryItem>>(items);
  // The card builders use the page's context and not the one they are given. They keep just a
  // pointer, so they must not run after that context has gone.
  BuildContext* at = &context;
  for (const auto& group : kHistoryGroups) {
    std::vector<size_t> members;
    // Positions are collected and not items, which keeps the list's own order within a group and
    // avoids a second copy.
    for (size_t i = 0; i < shown->size(); ++i) {
      if (group.holds((*shown)[i])) members.push_back(i);
    }
    // A group without members gets no heading. With two active services and one canceled the page
    // has the intro, a heading with 2, two cards, a heading with 1 and one card.
    if (members.empty()) continue;
    out.push_back(
        ready(stretched(historyGroupHeader(std::string("service-history-group-") + group.name,
                                           tr(group.titleKey), members.size(), group.color)))
            .front());
    for (size_t i : members) {
      // Holding shown keeps the item reference below valid. The open state and the actions are
      // read when the card is built, not when this list is made.
      out.push_back([this, at, shown, i, stretched](BuildContext&) {
        const ServiceHistoryItem& item = (*shown)[i];
        return Padding(EdgeInsets{.bottom = 12},
                       stretched(_card(*at, item, _expanded.contains(item.id), _actionsFor(item),
                                       kHistoryListWidth)));
      });
    }
  }
  return out;
}

// The scope and the test belong to the coroutine and move on into the page's arguments, while
// context is a reference and must still be valid when the body runs. The task ends when the one
// returned by open does.
Task<void> openServiceHistoryPage(BuildContext& context, AccountRequestScope scope,
                                  std::function<bool()> isCurrent) {
  const ServiceHistoryPageArgs args{.accountScope = std::move(scope),
                                    .isCurrent = std::move(isCurrent)};
  auto pushed = pages().open(context, kServiceHistoryPageRoute, args);
  co_await pushed;
}

void installServiceHistoryPages(PageRegistry& pages) {
  // The type named here has to be the one openServiceHistoryPage passes to open, so the two change
  // together.
  pages.add<ServiceHistoryPageArgs>(
      kServiceHistoryPageRoute,
      [](const ServiceHistoryPageArgs& args) { return MakeServiceHistoryPage(args); });
}

// Fills the hook through which the home notices open this page, so they need no direct call to it.
// It has to run before a notice uses the hook.
void installServiceHistoryNeighbours() {
  homeNoticeSeams().openServiceHistory.install(
      [](BuildContext* context, AccountRequestScope scope, std::function<bool()> test) {
        // The context comes as a pointer that may be null; then nothing is opened.
        if (context == nullptr) return;
        spawn(openServiceHistoryPage(*context, std::move(scope), std::move(test)),
              "suspended service history");
      });
}

}  // namespace quelvo
