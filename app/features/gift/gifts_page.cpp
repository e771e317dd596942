/*
 * Shows the gift hub: an offer to buy or the reason it is unavailable, a box for redeeming a code,
 * and the signed-in user's gifts. _load is the one place that fetches the purchase check and the
 * gift list; the first display, pull to refresh, account changes and returns from other pages all
 * go through it. Flows that open a page or delete a gift are coroutines that wait, make sure the
 * page still exists, and then load again. Setting _loading first replaces the content with a
 * spinner, while a load without it refreshes behind what is shown. The home button lives here too.
 */
#include "features/gift/gifts_page.h"

#include <set>

#include "features/gift/gift_api.h"
#include "features/gift/gift_card_view.h"
#include "features/gift/gift_links.h"
#include "features/gift/gift_pending_actions.h"
#include "features/gift/gift_recurring_panel.h"
#include "features/gift/gift_ui.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "pages/open_sign_in.h"
#include "pages/settings/settings_seams.h"
#include "services/my_api/my_api.h"
#include "services/page_route_args.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_bar_inset.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/plan_duration_label.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/semantics.h"
#include "widgets/snack_bar.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

class GiftsPageState;

class GiftsPage : public StatefulOf<GiftsPage, GiftsPageState> {
 public:
  std::string typeName() const override { return "GiftsPage"; }
};

// Gives a translation key, not finished text. The default branch covers catalogUnavailable and any
// other value, so a new availability shows the catalogue message until it gets its own case.
const char* giftsAvailabilityText(GiftPurchaseAvailability a) {
  switch (a) {
    case GiftPurchaseAvailability::channelRestricted:
      return "gift_buy_channel_unavailable";
    case GiftPurchaseAvailability::disabled:
      return "gift_buy_disabled";
    default:
      return "gift_buy_catalog_unavailable";
  }
}

// Holds everything the hub shows. Members may be touched after an await only once the Alive token
// taken beforehand has been tested, since the page can be closed while a request or another page
// is pending.
class GiftsPageState : public State<GiftsPage> {
 public:
  void initState() override {
    // Subscribed before the first load starts, so an account change during that load is noticed.
    _revisionSub = MyAPI::accountRevision().addListener([this] { _accountChanged(); });
    spawn(_load(), "gifts load");
  }
  // Drops the listener, which captures this, and the context that _say uses, so a late message
  // finds no snack bar host and is ignored.
  void dispose() override {
    _revisionSub = {};
    _inner = nullptr;
  }

  Widget build(BuildContext&) override {
    Widget body;
    if (_loading) {
      body = Center(PrimaryLoading(28, Key("gifts-loading")));
    } else {
      body = LayoutBuilder([this](BuildContext& c, const Constraints& constraints) {
        const double width = constraints.maxWidth;
        // Both layouts hang on this one threshold: at 900 the column may grow to 880 with the hero
        // side by side, at 899 it is held to 560 and the hero is stacked.
        const bool wide = width >= 900;
        Widgets content;
        content.push_back(_check.allowed ? _buyHero(c, wide) : _purchaseAvailability());
        // The redeem box appears only if its target page is registered, because its button would
        // have nowhere to go.
        if (pages().has(kGiftRedeemRoute)) content.push_back(_redeemBox());
        if (MyAPI::auth()) content.push_back(_myGifts(c));
        Widget column = ConstrainedBox(
            {.maxWidth = wide ? 880.0 : 560.0,
             .child = Column(std::move(content), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 16})});
        // Makes short content one unit taller than the viewport, so there is always something to
        // scroll and pull to refresh works. With a height of 800 and a top inset of 72, least is
        // 801 and the minimum becomes 801 - 72 - 16 = 713; adding the paddings back gives 801. An
        // unbounded height sets no minimum.
        const double least = constraints.hasBoundedHeight() ? constraints.maxHeight + 1 : 0;
        // The list scrolls under the app bar, starting clear of it.
        const double top = appBarInset(c, 16);
        return RefreshIndicator(
            {.onRefresh = [this] { return _load(); },
             .child = ScrollView(
                 {.key = Key("gifts-list"),
                  .padding = EdgeInsets{.left = 16, .top = top, .right = 16, .bottom = 16},
                  .child = ConstrainedBox(
                      {.minHeight = least > top + 16 ? least - top - 16 : 0,
                       .child = Align({.alignment = Alignment::topCenter(), .child = column})})})});
      });
    }
    // The app bar comes after the body in the stack, so it is painted over the scrolling list. The
    // builder sits below SnackBarHost because the page's own context lies above that host and
    // could not find it.
    return PrimaryBackground(
        SnackBarHost(Builder([this, body](BuildContext& inner) -> Widget {
          _inner = &inner;
          return Stack({PositionedFill(body),
                        Positioned({.left = 0.0,
                                    .top = 0.0,
                                    .right = 0.0,
                                    .child = giftAppBar(inner, tr("gift_hub_title"))})});
        })),
        BgType::simple, Key("gifts-page"));
  }

 private:
  // Fetches the purchase check and, when signed in, the gift list, then applies both in a single
  // setState so they never appear half updated. Generation, account revision and the Alive token
  // are taken before the first await to tell afterwards whether the result still counts. It does
  // not raise _loading itself; callers choose that.
  Task<void> _load() {
    const int64_t generation = ++_generation;
    const int64_t revision = MyAPI::accountRevision().value();
    const Alive alive = this->alive();
    const bool signedIn = MyAPI::auth();
    auto checking = GiftPurchaseAccess::check();
    std::optional<Task<DataOrFailure<std::vector<Gift>>>> listing;
    if (signedIn) listing = GiftApi::list();
    GiftPurchaseCheck check = co_await checking;
    std::optional<DataOrFailure<std::vector<Gift>>> listed;
    if (listing) listed = co_await *listing;
    // Alive is tested first because the other conditions read members. A result is dropped if a
    // newer load has started or the account changed meanwhile: if load 4 finishes after load 5
    // began, only 5 may write, and one user's gifts never land in another's list.
    if (!alive || !mounted() || generation != _generation ||
        revision != MyAPI::accountRevision().value())
      co_return;
    setState([&] {
      _loading = false;
      _check = std::move(check);
      if (listed) {
        // Success without a value counts as an empty list. A failure leaves _gifts as it was and
        // only sets the error, which the section then shows in place of the rows.
        if (listed->isSuccess()) {
          _gifts = listed->value().value_or(std::vector<Gift>{});
          _giftsError.reset();
        } else {
          _giftsError = listed->message() ? listed->message()->display() : tr("gift_err_generic");
        }
      }
    });
  }

  // Gifts and purchase check belong to the previous account, so both are cleared at once rather
  // than left on screen until the new answer arrives.
  void _accountChanged() {
    if (!mounted()) return;
    setState([this] {
      _gifts.clear();
      _check = GiftPurchaseCheck{};
      _loading = true;
    });
    spawn(_load(), "gifts load");
  }

  // The retry path: the spinner replaces the message, so the press has a visible effect even if
  // the answer turns out the same.
  void _reloadShown() {
    setState([this] { _loading = true; });
    spawn(_load(), "gifts load");
  }

  // The card is a sample with fixed settings of 3 months and the jelly design; it reflects no real
  // gift and no choice made by the user.
  Widget _buyHero(BuildContext& context, bool wide) {
    auto card = MakeGiftCardView({.termMonths = 3,
                                  .lang = Translations::language(),
                                  .design = "jelly",
                                  .animate = true,
                                  .preview = true});
    const TextAlign align = wide ? TextAlign::start : TextAlign::center;
    Widget texts = Column(
        {Text(tr("gift_hero_title"),
              {.key = Key("gifts-hero-title"),
               .style = {.size = 22.0, .weight = FontWeight::bold, .color = Colors::white},
               .align = align}),
         Text(tr("gift_hero_body"),
              {.style = {.size = 14.0, .color = gift_palette::muted, .height = 1.4},
               .align = align}),
         GiftPrimaryButton({.key = Key("gifts-buy"),
                            .label = tr("gift_buy_button"),
                            .onPressed = [this] { spawn(_buy(), "gift buy"); },
                            .icon = app_icons::gift})},
        {.crossAxisAlignment = wide ? CrossAxisAlignment::start : CrossAxisAlignment::stretch,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 12});
    (void)context;
    Widget inside = wide ? Row({SizedBox({.width = 280.0, .child = card}), Expanded(texts)},
                               {.crossAxisAlignment = CrossAxisAlignment::center, .spacing = 28})
                         : Column({Center(SizedBox({.width = 220.0, .child = card})), texts},
                                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .mainAxisSize = MainAxisSize::min,
                                   .spacing = 16});
    return GiftSection({.key = Key("gifts-hero"), .child = inside});
  }

  Widget _purchaseAvailability() {
    Widgets column{Text(tr(giftsAvailabilityText(_check.availability)),
                        {.key = Key("gifts-availability-text"),
                         .style = {.size = 14.0, .color = gift_palette::muted, .height = 1.4}})};
    // Only this state offers a retry. A restricted channel or disabled purchases get the text
    // alone.
    if (_check.availability == GiftPurchaseAvailability::catalogUnavailable) {
      column.push_back(Align({.alignment = Alignment::centerLeft(),
                              .child = TextButton({.key = Key("gifts-retry"),
                                                   .label = tr("gift_retry"),
                                                   .icon = Icons::refresh,
                                                   .onPressed = [this] { _reloadShown(); },
                                                   .foreground = gift_palette::dialogAccent})}));
    }
    return GiftSection(
        {.key = Key("gifts-availability"),
         .title = tr("gift_buy_button"),
         .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 8})});
  }

  // Enter in the field and the button both lead to _openCode. The field options pass through apply
  // and the finished field through wrap; both are needed for the full gift look.
  Widget _redeemBox() {
    const auto look =
        giftInputDecoration(tr("gift_code_label"), {.hint = "XXXX-XXXX-XXXX-XXXX", .counter = ""});
    TextFieldOptions field =
        look.apply({.key = Key("gifts-code-field"),
                    .controller = &_codeField,
                    .errorText = _codeError.value_or(""),
                    .action = TextInputAction::go,
                    .style = {.letterSpacing = 1.2},
                    .onSubmitted = [this](const std::string&) { _openCode(); }});
    auto open = [this] { _openCode(); };
    return GiftSection(
        {.key = Key("gifts-redeem"),
         .title = tr("gift_redeem_box_title"),
         .child =
             Column({Text(tr("gift_redeem_box_hint"),
                          {.style = {.size = 13.0, .color = gift_palette::muted, .height = 1.35}}),
                     // The field has the box's whole width: a code in letter-spaced capitals
                     // does not fit beside the button in a narrow window.
                     Semantics({.label = tr("gift_redeem_title"),
                                .child = look.wrap(TextField(std::move(field)))}),
                     FilledButton({.key = Key("gifts-code-open"),
                                   .label = tr("gift_code_open"),
                                   .onPressed = open,
                                   .background = gift_palette::accent,
                                   .foreground = Colors::white,
                                   .height = 48.0})},
                    {.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 10})});
  }

  // The redeem page receives the normalized code, not the raw input. A code that cannot be
  // normalized opens nothing and puts the error on the field, where it stays until a later attempt
  // passes.
  void _openCode() {
    const auto code = GiftCode::normalize(_codeField.text());
    if (!code) {
      setState([this] { _codeError = tr("gift_code_invalid"); });
      return;
    }
    setState([this] { _codeError.reset(); });
    spawn(pages().open(context(), kGiftRedeemRoute, GiftRedeemArgs{*code}), "gift redeem");
  }

  // Shows exactly one of three things: the error, the empty text or the rows. The loop tests the
  // error as well, since gifts from an earlier load can still be in the list.
  Widget _myGifts(BuildContext& context) {
    Widgets rows;
    if (_giftsError) {
      rows.push_back(Text(*_giftsError, {.key = Key("gifts-error"),
                                         .style = {.size = 14.0, .color = gift_palette::error}}));
    } else if (_gifts.empty()) {
      rows.push_back(
          Text(tr("gift_my_empty"),
               {.key = Key("gifts-empty"), .style = {.size = 14.0, .color = gift_palette::muted}}));
    }
    for (size_t i = 0; !_giftsError && i < _gifts.size(); ++i) {
      if (i > 0) rows.push_back(Divider({.space = 18, .color = gift_palette::outline}));
      rows.push_back(_giftRow(context, _gifts[i]));
    }
    return GiftSection(
        {.key = Key("gifts-mine"),
         .title = tr("gift_my_title"),
         .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min})});
  }

  Widget _giftRow(BuildContext& context, const Gift& gift) {
    const std::string id = std::to_string(gift.id);
    const std::string term = planDurationLabel(context, static_cast<int>(gift.termMonths));
    const std::string name = trimText(gift.recipientName);
    // A recipient name of only spaces is trimmed to nothing, and the row is then titled by its
    // term alone.
    const std::string title =
        name.empty() ? term : tr("gift_row_title", {{"term", term}, {"name", name}});
    const GiftStatusLook look = giftStatusLook(gift.status);
    Widgets status{Container(
        {.key = Key("gift-row-status-" + id),
         .padding = EdgeInsets::symmetric(8, 2),
         .decoration = BoxDecoration{.color = look.color.withOpacity(0.16), .stadium = true},
         .child = Text(
             tr(look.label),
             {.style = {.size = 12.0, .weight = FontWeight::semiBold, .color = look.color}})})};
    // The payment date is preferred, then the creation date; a gift with neither shows just its
    // status.
    if (const auto when = gift.paidAt ? gift.paidAt : gift.createdAt) {
      status.push_back(Text(formatDateTimeSkeleton(*when, "yMMMd", Translations::language()),
                            {.key = Key("gift-row-date-" + id),
                             .style = {.size = 12.0, .color = gift_palette::muted}}));
    }
    Widgets column{
        Text(title,
             {.key = Key("gift-row-title-" + id),
              .style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
              .maxLines = 1,
              .overflow = TextOverflow::ellipsis}),
        Wrap(std::move(status), {.spacing = 8, .runSpacing = 4})};
    // The recurring panel and the pending actions exclude each other: a recurring gift gets its
    // panel only once it is no longer pending. Panel messages are shown without removing the
    // current snack bar.
    if (gift.recurring && !gift.isPending()) {
      column.push_back(
          MakeGiftRecurringPanel({.gift = gift,
                                  .onChanged = [this](const Gift& g) { _replace(g); },
                                  .onMessage = [this](const std::string& m) { _say(m, false); },
                                  .compact = true}));
    }
    if (gift.isPending()) {
      // Stays empty when the purchase page is not registered, so the row has no payment to start.
      // Gift is captured by value because a reload can replace the list while the row's callback
      // is still alive.
      std::function<void()> pay;
      if (pages().has(kGiftPurchasePageRoute))
        pay = [this, gift] { spawn(_payGift(gift), "gift pay"); };
      column.push_back(GiftPendingRowActions(
          {.giftId = gift.id,
           .onPay = pay,
           .onDelete = [this, gift] { spawn(_deleteGift(gift), "gift delete"); },
           .busy = _deleting.count(gift.id) > 0}));
    }
    // Without the ready page the row is a plain container under the same key: no chevron, no
    // pointer cursor and no tap.
    const bool opens = pages().has(kGiftReadyPageRoute);
    Widgets row{SizedBox(56, 56,
                         MakeGiftCardView({.termMonths = gift.termMonths,
                                           .lang = gift.lang,
                                           .design = gift.design,
                                           .thumb = true})),
                Expanded(Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .spacing = 6}))};
    if (opens) row.push_back(Icon(Icons::chevronRight, {.size = 22, .color = gift_palette::muted}));
    Widget line = Padding(
        EdgeInsets::symmetric(0, 4),
        Row(std::move(row), {.crossAxisAlignment = CrossAxisAlignment::center, .spacing = 12}));
    if (!opens) return Container({.key = Key("gift-row-" + id), .child = line});
    GestureOptions g;
    g.key = Key("gift-row-" + id);
    g.onTap = [this, gift] { spawn(_openGift(gift), "gift open"); };
    g.mouseCursor = "pointer";
    g.label = title;
    g.child = line;
    return GestureDetector(std::move(g));
  }

  // Swaps in the panel's updated gift by id without a reload. If the list has changed and the id
  // is gone, nothing happens and the gift is not added back.
  void _replace(const Gift& updated) {
    setState([&] {
      for (auto& g : _gifts) {
        if (g.id == updated.id) g = updated;
      }
    });
  }

  // The gift is taken by value so that it lives in the coroutine's own frame, whatever happens to
  // the list while the other page is open. The reload afterwards is unconditional, as the gift may
  // have changed there without being deleted.
  Task<void> _openGift(Gift gift) {
    const Alive alive = this->alive();
    auto opening = pages().open(context(), kGiftReadyPageRoute, GiftReadyArgs{gift, false});
    const std::any result = co_await opening;
    if (!alive || !mounted()) co_return;
    // The pointer form of any_cast gives null for an empty result or another type, so closing the
    // page without an answer counts as not deleted instead of throwing.
    if (const bool* deleted = std::any_cast<bool>(&result); deleted && *deleted)
      _say(tr("gift_deleted"));
    spawn(_load(), "gifts load");
  }

  // What the purchase page returns is ignored; the fresh list tells whether the gift has been
  // paid.
  Task<void> _payGift(Gift gift) {
    const Alive alive = this->alive();
    const GiftPurchaseArgs args = resumeGiftPayment(gift, "gift_list");
    auto opening = pages().open(context(), kGiftPurchasePageRoute, args);
    co_await opening;
    if (!alive || !mounted()) co_return;
    spawn(_load(), "gifts load");
  }

  // Asks first, and declining leaves everything untouched. The call returns no value on success
  // and a message on failure, so a filled optional means the gift was not deleted.
  Task<void> _deleteGift(Gift gift) {
    const Alive alive = this->alive();
    auto asking = confirmGiftDelete(context());
    const bool yes = co_await asking;
    if (!yes || !alive || !mounted()) co_return;
    // Marks only this gift as busy, so the other pending rows stay usable during the request.
    setState([&] { _deleting.insert(gift.id); });
    auto deleting = deleteUnpaidGift(gift, "gift_list");
    const std::optional<std::string> failure = co_await deleting;
    if (!alive || !mounted()) co_return;
    // Cleared before the outcome is looked at, so that after a failure the row can be used again.
    setState([&] { _deleting.erase(gift.id); });
    if (failure) {
      _say(*failure);
      co_return;
    }
    _say(tr("gift_deleted"));
    spawn(_load(), "gifts load");
  }

  // Signs in first if needed, then loads again and waits, because the check on screen may predate
  // the sign-in or be out of date. The purchase arguments come from that fresh state, including
  // whether an Apple subscription is already taken, which is worked out from the loaded gifts.
  Task<void> _buy() {
    const Alive alive = this->alive();
    if (!MyAPI::auth()) {
      Task<bool> signing = openSignIn(context());
      const bool signedIn = co_await signing;
      if (!signedIn || !alive || !mounted()) co_return;
    }
    setState([this] { _loading = true; });
    auto loading = _load();
    co_await loading;
    // Buying may no longer be allowed after the reload. The flow then ends quietly, and the
    // rebuilt page shows the reason where the hero was. The catalogue test also guards the
    // dereference below.
    if (!alive || !mounted() || !_check.allowed || !_check.catalog ||
        !pages().has(kGiftPurchasePageRoute))
      co_return;
    GiftPurchaseArgs args{.catalog = *_check.catalog,
                          .source = "gifts_page",
                          .appleOffers = _check.appleOffers,
                          .googleOffers = _check.googleOffers,
                          .appleSubscriptionOffers = _check.appleSubscriptionOffers,
                          .googleSubscriptionOffers = _check.googleSubscriptionOffers,
                          .appleSubscriptionTaken = giftStoreSubscriptionTaken(_gifts, "apple"),
                          .checkout = _check.checkout,
                          .checkoutCountry = _check.checkoutCountry};
    auto opening = pages().open(context(), kGiftPurchasePageRoute, args);
    co_await opening;
    if (!alive || !mounted()) co_return;
    spawn(_load(), "gifts load");
  }

  // Does nothing when there is no snack bar host, as before the first build. By default the
  // current bar is removed, so the new message shows right away rather than after the old one.
  void _say(const std::string& text, bool hideCurrent = true) {
    SnackBarHostState* bars = _snackBars();
    if (!bars) return;
    if (hideCurrent) bars->removeCurrent();
    bars->show({.key = Key("gifts-snack"), .message = text});
  }
  SnackBarHostState* _snackBars() { return _inner ? snackBarsOf(*_inner) : nullptr; }

  bool _loading = true;
  GiftPurchaseCheck _check;
  std::vector<Gift> _gifts;
  // Set by a failed listing and cleared by the next successful one.
  std::optional<std::string> _giftsError;
  TextEditingController _codeField;
  std::optional<std::string> _codeError;
  // Number of the newest load; a load holding an older number throws its result away.
  int64_t _generation = 0;
  // Ids of gifts with a delete request under way.
  std::set<int64_t> _deleting;
  Subscription _revisionSub;
  BuildContext* _inner = nullptr;  // inside the page's snack bar host
};

}  // namespace

Widget MakeGiftsPage() { return std::make_shared<GiftsPage>(); }

// Rebuilds on each account revision, so the button appears on sign-in and shrinks to zero size on
// sign-out without the home page doing anything. The semantics node and the icon button share one
// open callback, so assistive technology and a direct press act alike.
Widget GiftHomeButton() {
  return ValueListenableBuilder<int64_t>(
      MyAPI::accountRevision(), [](BuildContext&, const int64_t&) -> Widget {
        if (!MyAPI::auth()) return SizedBox(0, 0);
        return Builder([](BuildContext& context) -> Widget {
          const std::string label = tr("gift_nav_title");
          BuildContext* at = &context;
          auto open = [at] { spawn(pages().open(*at, kGiftsPageRoute), "gifts"); };
          return MakeTvFocusRing(
              Semantics({.key = Key("home-gifts"),
                         .role = SemanticsRole::button,
                         .label = label,
                         .onPress = open,
                         .child = SizedBox(
                             48, 48,
                             IconButton({.child = Icon(app_icons::gift,
                                                       {.size = 25.0, .color = Colors::white}),
                                         .onPressed = open,
                                         .tooltip = label,
                                         .height = 48.0}))}),
              24);
        });
      });
}

}  // namespace quelvo
