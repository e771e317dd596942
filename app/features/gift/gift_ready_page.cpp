/*
 * Shows one gift after payment or from the list, and offers what its status allows: pay or delete
 * while unpaid, code and sharing while it can be given, otherwise a status line. The state keeps
 * its own copy of the gift; a refresh, a refund request and the recurring panel all hand their new
 * version to _adopt, which rebuilds the page. _busy withholds the pay, delete and refund handlers
 * while a request runs, and outcomes are told through the toast of _say. After each wait the
 * coroutines test alive and mounted() before touching the state.
 */
#include "features/gift/gift_ready_page.h"

#include "features/gift/gift_api.h"
#include "features/gift/gift_ask.h"
#include "features/gift/gift_card_view.h"
#include "features/gift/gift_error_text.h"
#include "features/gift/gift_links.h"
#include "features/gift/gift_pending_actions.h"
#include "features/gift/gift_recurring_panel.h"
#include "features/gift/gift_ui.h"
#include "features/gift/screens/gift_ready_state.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/page_route_args.h"
#include "services/quelvo_outbound_links.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/plan_duration_label.h"
#include "widgets/app_icons.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/others/primary_background.h"
#include "widgets/route.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

constexpr Color kGiftReadyToastBox = Color::argb(0xE60A1225);
constexpr auto kGiftReadyToastFor = std::chrono::seconds(3);

// A gift date in local time, "" when it is missing.
std::string giftReadyDate(const std::optional<GiftTime>& time) {
  return time ? formatDateTimeSkeleton(*time, "yMMMd", Translations::language()) : std::string();
}

TextStyle giftReadyBodyStyle() {
  return {.size = 14.0, .color = gift_palette::muted, .height = 1.4};
}

}  // namespace

// The widget's gift is only the starting value. From here on read _gift, since the widget's copy
// does not follow later changes; justPaid is still read from the widget.
void GiftReadyPageState::initState() {
  _gift = widget().gift;
  AppActionEvents::send("gift_ready_viewed", {{"gift_id", _gift.id}});
}

void GiftReadyPageState::dispose() { _toastTimer = ScopedTimer(); }

// The title follows the gift's current state, so it switches when a refresh finds that the gift
// can no longer be shared.
Widget GiftReadyPageState::build(BuildContext&) {
  Widgets layers{Builder([this](BuildContext& c) -> Widget {
    return Column(
        {giftAppBar(c, tr(_gift.isShareable() ? "gift_ready_title" : "gift_details_title")),
         Expanded(_body(c))},
        {.crossAxisAlignment = CrossAxisAlignment::stretch});
  })};
  // The toast is the last layer, so it is drawn over the page and does not shift the content.
  if (_toast) layers.push_back(_toastView());
  return PrimaryBackground(Stack(std::move(layers), {.fit = StackFit::expand}), BgType::simple,
                           _pageKey);
}

// The three parts are built once, outside the LayoutBuilder, and only arranged inside it. They
// therefore must not depend on the width.
Widget GiftReadyPageState::_body(BuildContext& context) {
  Widget headline = _headline(context);
  Widget card = _card();
  Widget actions = _actions();
  return LayoutBuilder([this, headline, card, actions](BuildContext&,
                                                       const Constraints& constraints) {
    // The limit applies to the full width, before the scroll view's side padding of 16. In the
    // wide layout the headline and card share 5 parts and the actions get 6: at the full 1080,
    // less the gap of 32, that is about 476 and 572.
    const bool wide = constraints.maxWidth >= 900;
    Widget inside =
        wide ? ConstrainedBox(
                   {.key = Key("gift-ready-wide"),
                    .maxWidth = 1080.0,
                    .child =
                        Row({Expanded(Column({headline, Center(ConstrainedBox(
                                                            {.maxWidth = 380.0, .child = card}))},
                                             {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 20}),
                                      5),
                             SizedBox(32, 0), Expanded(actions, 6)},
                            {.crossAxisAlignment = CrossAxisAlignment::start})})
             : ConstrainedBox(
                   {.key = Key("gift-ready-narrow"),
                    .maxWidth = 520.0,
                    .child = Column(
                        {headline, Center(ConstrainedBox({.maxWidth = 340.0, .child = card})),
                         actions},
                        {.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .mainAxisSize = MainAxisSize::min,
                         .spacing = 20})});
    // One pixel taller than the view, so that a short page can still be pulled.
    const double least = constraints.hasBoundedHeight() ? constraints.maxHeight + 1 : 0;
    // The 40 taken off is the scroll view's own top and bottom padding of 20 each. A view 700 high
    // gives least 701 and a minimum content height of 661, which with the padding is again 701.
    // With unbounded height the minimum is 0.
    return RefreshIndicator(
        {.onRefresh = [this] { return _refresh(); },
         .child = ScrollView(
             {.key = Key("gift-ready-scroll"),
              .padding = EdgeInsets::symmetric(16, 20),
              .child = ConstrainedBox(
                  {.minHeight = least > 40 ? least - 40 : 0,
                   .child = Align({.alignment = Alignment::topCenter(), .child = inside})})})});
  });
}

Widget GiftReadyPageState::_headline(BuildContext& context) {
  const bool shareable = _gift.isShareable();
  const std::string term = planDurationLabel(context, static_cast<int>(_gift.termMonths));
  Widgets column;
  // justPaid stays true for the page's whole life, so the gift's state is tested too: once the
  // gift is activated or expired, the celebration goes.
  if (shareable && widget().justPaid) {
    column.push_back(Center(
        Icon(app_icons::celebration,
             {.key = Key("gift-ready-celebration"), .size = 44.0, .color = gift_palette::amber})));
  }
  // These are the texts for a gift that cannot be shared: its term as the title and its status
  // below. A shareable gift replaces both.
  std::string title = term;
  std::string sub = _statusLine();
  if (shareable) {
    title = tr(widget().justPaid ? "gift_ready_headline" : "gift_ready_headline_again");
    // Trimming makes a name of blanks count as no name, so the sentence never addresses an empty
    // space.
    const std::string name = trimText(_gift.recipientName);
    sub = name.empty() ? tr("gift_ready_sub", {{"term", term}})
                       : tr("gift_ready_sub_named", {{"term", term}, {"name", name}});
  }
  column.push_back(
      Text(title, {.key = Key("gift-ready-headline"),
                   .style = {.size = 22.0, .weight = FontWeight::bold, .color = Colors::white},
                   .align = TextAlign::center}));
  column.push_back(Text(
      sub,
      {.key = Key("gift-ready-sub"), .style = giftReadyBodyStyle(), .align = TextAlign::center}));
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 8});
}

Widget GiftReadyPageState::_card() {
  GiftCardViewOptions face = giftCardFace(_gift, Key("gift-ready-card"));
  // A canceled gift gets the unpaid face as well, so its card does not look like one ready to
  // give.
  face.unpaid = _gift.status == "pending_payment" || _gift.status == "canceled";
  return MakeGiftCardView(std::move(face));
}

// Activated and expired gifts have sentences with a date; the other statuses use the plain label
// of giftStatusLook. A missing date is filled in as empty text, a missing recipient as a dash.
std::string GiftReadyPageState::_statusLine() {
  if (_gift.status == "activated") {
    return tr("gift_status_activated_line",
              {{"who", _gift.recipientMasked.empty() ? "—" : _gift.recipientMasked},
               {"date", giftReadyDate(_gift.activatedAt)}});
  }
  if (_gift.status == "expired")
    return tr("gift_status_expired_line", {{"date", giftReadyDate(_gift.expiresAt)}});
  return tr(giftStatusLook(_gift.status).label);
}

// The branches exclude one another and pending is tested first, so an unpaid gift never shows its
// code or share buttons. _headline reads the same gift, so texts and actions agree within one
// build.
Widget GiftReadyPageState::_actions() {
  Widgets list;
  if (_gift.isPending()) {
    list.push_back(GiftNote({.key = Key("gift-ready-unpaid-hint"),
                             .text = tr("gift_unpaid_hint"),
                             .color = gift_palette::amber}));
    // Paying again needs the purchase page, so the button appears only where that route is
    // registered. Deleting does not depend on it.
    if (pages().has(kGiftPurchasePageRoute)) {
      std::function<void()> pay;
      if (!_busy) pay = [this] { _resumePayment(); };
      list.push_back(GiftPrimaryButton({.key = Key("gift-ready-pay"),
                                        .label = tr("gift_pay_button"),
                                        .onPressed = pay,
                                        .icon = Icons::lock,
                                        .busy = _busy}));
    }
    // Pay and delete both lose their handlers while _busy, so that a payment cannot be started for
    // a gift whose delete is running.
    std::function<void()> remove;
    if (!_busy) remove = [this] { spawn(_deleteUnpaid(), "gift delete"); };
    list.push_back(GiftGhostButton({.key = Key("gift-ready-delete"),
                                    .label = tr("gift_delete_button"),
                                    .onPressed = remove,
                                    .color = gift_palette::error}));
  } else if (_gift.isShareable()) {
    list.push_back(_codeBox());
    // _recurring() answers an empty widget for a gift that does not renew; the test keeps it out
    // of the list, where it would be one more child to space.
    if (Widget r = _recurring()) list.push_back(r);
    // A group of its own: the grid's "copy code" stands apart from the code box's copy button.
    list.push_back(Semantics({.role = SemanticsRole::group,
                              .label = tr("gift_send_title"),
                              .child = GiftSection({.key = Key("gift-ready-send"),
                                                    .title = tr("gift_send_title"),
                                                    .child = _shareGrid()})}));
    list.push_back(_deliveryBox());
    list.push_back(
        GiftNote({.key = Key("gift-ready-note"),
                  .text = tr("gift_ready_note", {{"date", giftReadyDate(_gift.expiresAt)}})}));
    // The refund button hangs on the gift's own flag, not on its status, which is why the last
    // branch offers it too.
    if (_gift.refundable) list.push_back(_refundButton());
  } else {
    list.push_back(GiftNote({.key = Key("gift-ready-status"),
                             .text = _statusLine(),
                             .color = giftStatusLook(_gift.status).color}));
    if (Widget r = _recurring()) list.push_back(r);
    if (_gift.refundable) list.push_back(_refundButton());
  }
  return Column(std::move(list), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 14});
}

// The grouped form is for reading only and _gift.code stays as it came. The text direction is
// fixed to left-to-right so that a right-to-left interface does not reorder the code's groups.
Widget GiftReadyPageState::_codeBox() {
  const std::string code = GiftCode::format(_gift.code);
  return Container(
      {.key = Key("gift-ready-code-box"),
       .padding = EdgeInsets::only(18, 14, 8, 14),
       .decoration = BoxDecoration{.color = gift_palette::input,
                                   .border = {1, gift_palette::outline},
                                   .radius = BorderRadius::circular(16)},
       .child = Column(
           {Text(tr("gift_code_label"), {.style = {.size = 13.0, .color = gift_palette::muted}}),
            Row({Expanded(Text(code, {.key = Key("gift-ready-code"),
                                      .style = {.size = 22.0,
                                                .weight = FontWeight::bold,
                                                .color = Colors::white,
                                                .letterSpacing = 1.5},
                                      .direction = TextDirection::ltr,
                                      .selectable = true})),
                 IconButton({.key = Key("gift-ready-code-copy"),
                             .icon = Icons::contentCopy,
                             .onPressed = [this] { _share(GiftShareChannel::copyCode); },
                             .tooltip = tr("gift_ch_copy_code"),
                             .foreground = gift_palette::dialogAccent})},
                {.crossAxisAlignment = CrossAxisAlignment::center, .spacing = 4})},
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 6})});
}

// The panel is given a copy of the gift and reports back through the callbacks: a changed gift
// goes to _adopt, a text to _say. This keeps the page and the panel on the same version.
Widget GiftReadyPageState::_recurring() {
  if (!_gift.recurring) return Widget();
  return MakeGiftRecurringPanel({.gift = _gift,
                                 .onChanged = [this](const Gift& g) { _adopt(g); },
                                 .onMessage = [this](const std::string& m) { _say(m); }});
}

Widget GiftReadyPageState::_refundButton() {
  std::function<void()> refund;
  if (!_busy) refund = [this] { spawn(_refund(), "gift refund"); };
  return GiftGhostButton(
      {.key = Key("gift-ready-refund"), .label = tr("gift_refund_button"), .onPressed = refund});
}

// Call it only while _toast is set, as build does: the text is read from the optional without a
// test. The live region lets a screen reader announce the message without moving focus.
Widget GiftReadyPageState::_toastView() {
  return Positioned(
      {.left = 20.0,
       .right = 20.0,
       .bottom = 20.0,
       .child = Center(Semantics(
           {.liveRegion = true,
            .child =
                Container({.key = Key("gift-ready-toast"),
                           .padding = EdgeInsets::symmetric(16, 12),
                           .decoration = BoxDecoration{.color = kGiftReadyToastBox,
                                                       .radius = BorderRadius::circular(12)},
                           .child = Text(*_toast, {.key = Key("gift-ready-toast-text"),
                                                   .style = {.size = 14.0, .color = Colors::white},
                                                   .align = TextAlign::center})})}))});
}

// Actions -----------------------------------------------------------------------------------------

void GiftReadyPageState::_say(const std::string& text) {
  // The old timer is dropped first; otherwise it would clear the new text early. A message shown
  // two seconds after another still gets its full three.
  _toastTimer = ScopedTimer();
  setState([&] { _toast = text; });
  const Alive alive = this->alive();
  // alive comes before mounted() because the state may already be destroyed, and then even that
  // call would be invalid.
  _toastTimer = scheduler().after(kGiftReadyToastFor, [this, alive] {
    if (!alive || !mounted()) return;
    setState([this] { _toast.reset(); });
  });
}

// After initState the gift is replaced only here, so _giftGeneration rises with each new version,
// in the same setState as the gift.
void GiftReadyPageState::_adopt(const Gift& gift) {
  setState([&] {
    _gift = gift;
    ++_giftGeneration;
  });
}

// A failed refresh is silent: the gift on screen stays and the pull simply ends. The same holds
// for an answer without a gift.
Task<void> GiftReadyPageState::_refresh() {
  const Alive alive = this->alive();
  auto asking = GiftApi::get(_gift.id);
  const auto answer = co_await asking;
  if (!alive || !mounted() || !answer.isSuccess() || !answer.value()) co_return;
  _adopt(*answer.value());
}

Task<void> GiftReadyPageState::_refund() {
  const Alive alive = this->alive();
  auto asking = giftAsk(context(), {.name = "gift-refund-dialog",
                                    .title = "gift_refund_title",
                                    .body = "gift_refund_body",
                                    .keepKey = "gift-refund-keep",
                                    .keep = "cancel",
                                    .confirmKey = "gift-refund-confirm",
                                    .confirm = "gift_refund_confirm"});
  const std::optional<bool> yes = co_await asking;
  // The comparison with true rejects both a refusal and a dismissal, whose optional is empty.
  if (yes != true || !alive || !mounted()) co_return;
  // The id is copied out so that the request depends neither on this object nor on a gift adopted
  // meanwhile.
  const int64_t id = _gift.id;
  AppActionEvents::send("gift_refund_request_submitted", {{"gift_id", id}});
  auto requesting =
      _giftRequest([id] { return GiftApi::requestRefund(id); }, "gift_refund_requested");
  co_await requesting;
}

// Common path for requests that answer with the changed gift. The request comes as a function, not
// a running task, so that nothing is sent before _busy is set. doneKey is the translation key of
// the success message; without it, success is silent.
Task<void> GiftReadyPageState::_giftRequest(std::function<Task<DataOrFailure<Gift>>()> request,
                                            std::optional<std::string> doneKey) {
  const Alive alive = this->alive();
  setState([this] { _busy = true; });
  auto requesting = request();
  const auto answer = co_await requesting;
  // When the page has gone, the answer is dropped, although the server may have carried out the
  // request.
  if (!alive || !mounted()) co_return;
  // Cleared before the outcome is examined, so the buttons come back after a failure as well.
  setState([this] { _busy = false; });
  // A successful answer without a gift takes the error branch, since there is nothing to adopt.
  if (answer.isSuccess() && answer.value()) {
    _adopt(*answer.value());
    if (doneKey) _say(tr(*doneKey));
  } else {
    _say(giftErrorTextOf(answer));
  }
}

// Busy starts only after the confirmation, so a dismissed dialog leaves the page untouched.
// deleteUnpaidGift receives its own copy of the gift and sends the event itself.
Task<void> GiftReadyPageState::_deleteUnpaid() {
  const Alive alive = this->alive();
  auto asking = confirmGiftDelete(context());
  const bool yes = co_await asking;
  if (!yes || !alive || !mounted()) co_return;
  setState([this] { _busy = true; });
  auto deleting = deleteUnpaidGift(_gift, "gift_page");
  const std::optional<std::string> failure = co_await deleting;
  if (!alive || !mounted()) co_return;
  setState([this] { _busy = false; });
  // On failure the page stays open with the gift and the reason, and the buttons work again.
  if (failure) {
    _say(*failure);
    co_return;
  }
  // The page closes with true only after a successful delete, so the result tells the opener that
  // the gift is gone.
  MyNavigator::pop(context(), std::any(true));
}

void GiftReadyPageState::_resumePayment() {
  const GiftPurchaseArgs args = resumeGiftPayment(_gift, "gift_page");
  // The navigator and this page's route are read before the purchase page opens, since the code
  // below needs them to recognise and remove this page. If this route is still the current one
  // afterwards, nothing was placed on top and it is kept.
  NavigatorState* nav = navigatorOf(context());
  Route* mine = routeOf(context());
  spawn(pages().open(context(), kGiftPurchasePageRoute, args), "gift resume");
  // The purchase page takes this page's place: the list below gets no result and reloads.
  if (nav && mine && mine->isActive() && nav->current() != mine) nav->removeRoute(*mine);
}

// Empty by default. When set, it takes over the resolving of every link passed to
// giftReadyResolveLink.
std::function<Task<std::string>(std::string)> GiftReadyPage::resolveLink;

void GiftReadyPage::resetForTest() { resolveLink = nullptr; }

// Returns the chosen resolver's task directly instead of awaiting it. The link is moved in just
// one of the two paths, as the first one returns.
Task<std::string> giftReadyResolveLink(std::string link) {
  if (GiftReadyPage::resolveLink) return GiftReadyPage::resolveLink(std::move(link));
  return QuelvoOutboundLinks::resolveText(std::move(link));
}

std::unique_ptr<StateBase> GiftReadyPage::createState() const {
  return std::make_unique<GiftReadyPageState>();
}

Widget MakeGiftReadyPage(Gift gift, bool justPaid) {
  return std::make_shared<GiftReadyPage>(std::move(gift), justPaid);
}

}  // namespace quelvo
