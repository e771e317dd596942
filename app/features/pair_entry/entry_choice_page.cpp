/*
 * Draws the entry options as radio cards and carries the chosen one through to an order. The page
 * state owns a PairEntryChoiceState, which holds the options, the selection, the error and whether
 * submitting is allowed; a tap on a card calls select on it, its notifications rebuild the page,
 * and build reads it all again. The pay button runs _submit, which orders a free entry in place or
 * turns a paid one into purchase page inputs through pairEntryOrderPage. The page pops itself with
 * true only if that step reported success and the page is still mounted.
 */
#include "features/pair_entry/entry_choice_page.h"

#include "localization/translations.h"
#include "pages/purchase/subscription_page.h"
#include "utils/my_navigator.h"
#include "utils/service_dates.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/others/primary_background.h"
#include "widgets/pop_back_button.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/texts/texts.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// Declared ahead because the widget's base class names the state type before that type is defined.
class PairEntryChoicePageState;

class PairEntryChoicePage : public StatefulOf<PairEntryChoicePage, PairEntryChoicePageState> {
 public:
  explicit PairEntryChoicePage(PairEntryChoiceArgs a) : args(std::move(a)) {}
  PairEntryChoiceArgs args;
  std::string typeName() const override { return "PairEntryChoicePage"; }
};

// Caps both the option list and the pay button, so the two line up on a wide window: at 800 wide
// each is a centred column of 520.
constexpr double kPairEntryChoiceMaxWidth = 520;
constexpr double kPairEntryPayHeight = 52;
constexpr double kPairEntryUnavailableOpacity = 0.6;
constexpr Color kPairEntryCardBorder = Color::argb(0xFF22304F);
constexpr Color kPairEntryMuted = Color::argb(0xFF9AA7C2);
constexpr Color kPairEntryBadge = Color::argb(0xFF2E9E6A);

// Free is the fall-through, so a kind added to the enum would be titled as free until it gets its
// own test here.
std::string pairEntryKindTitle(EntryKind kind) {
  if (kind == EntryKind::personal) return tr("pe_kind_personal");
  if (kind == EntryKind::shared) return tr("pe_kind_shared");
  return tr("pe_kind_free");
}

std::string pairEntryKindDescription(const EntryOption& option) {
  if (option.kind == EntryKind::personal) return tr("pe_kind_personal_desc");
  if (option.kind == EntryKind::shared) return tr("pe_kind_shared_desc");
  // The fallback of 10 matches kPairEntryDefaultSpeed in pair_entry_cards.cpp; change both
  // together, or the page and the home card will quote different speeds. A limit of 20 puts "20"
  // into the text.
  return trArgs("pe_kind_free_desc", {std::to_string(option.speedLimitMbps.value_or(10))});
}

// The shown price, its period, the struck list price and the applied promotion.
Widget PairEntryPriceBlock(const EntryOption& option, bool store) {
  // The kind's wire name ends each widget key, which keeps the keys of the cards on one page
  // distinct.
  const std::string wire = entryKindWire(option.kind);
  const auto shown = pairEntryShownPrice(option);
  // The label of shown is read below only when this is false, so the code relies on
  // pairEntryPriceIsFree being true for an absent price.
  const bool free = pairEntryPriceIsFree(shown);
  // In store mode a paid option gets a general text in place of the amount, and the early return
  // also leaves out the period, the struck price and the promotion row. A free option carries on
  // and still reads as free.
  if (store && !free) {
    return Text(tr("pe_store_price"), {.key = Key("pair-entry-price-" + wire),
                                       .style = {.size = 15.0, .color = Colors::white}});
  }
  Widgets line;
  line.push_back(
      Text(free ? tr("pe_free_price") : shown->label(),
           {.key = Key("pair-entry-price-" + wire),
            .style = {.size = 17.0, .weight = FontWeight::bold, .color = Colors::white}}));
  const bool promo = option.promo.applied;
  if (!free) {
    line.push_back(
        Text(pairEntryPeriodLabel(option), {.style = {.size = 13.0, .color = kPairEntryMuted}}));
    // The list price is struck through only beside a promoted price; without a promotion it would
    // just repeat or contradict the shown one. An option with no list price keeps its promotion
    // row below but has nothing struck.
    if (promo && option.price) {
      line.push_back(
          Text(option.price->label(), {.key = Key("pair-entry-list-price-" + wire),
                                       .style = {.size = 13.0,
                                                 .color = kPairEntryMuted,
                                                 .decoration = TextDecoration::lineThrough}}));
    }
  }
  Widgets rows;
  rows.push_back(Row(std::move(line), {.crossAxisAlignment = CrossAxisAlignment::center,
                                       .mainAxisSize = MainAxisSize::min,
                                       .spacing = 8}));
  if (!free && promo) {
    rows.push_back(Text(trArgs("pe_promo_applied", {option.promo.code.value_or("")}),
                        {.key = Key("pair-entry-discount-" + wire),
                         .style = {.size = 13.0, .color = kPairEntryBadge}}));
  }
  return Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::start,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 4});
}

// The ring is 20 wide in both states and only the 10 wide dot comes and goes, so selecting a card
// doesn't shift the text next to it.
Widget PairEntryRadioMark(bool selected) {
  const Color ring = selected ? brand::gradientRight : kPairEntryMuted;
  Widget dot = selected
                   ? Center(Container({.width = 10.0,
                                       .height = 10.0,
                                       .decoration = BoxDecoration{.color = ring, .circle = true}}))
                   : Widget();
  return Container({.width = 20.0,
                    .height = 20.0,
                    .decoration = BoxDecoration{.border = {2, ring}, .circle = true},
                    .child = dot});
}

// What one card needs for a single build. The card reads through option without a null check, so
// it must point to a live option during the call; the card keeps no pointer to it afterwards.
struct EntryOptionCardArgs {
  const EntryOption* option = nullptr;
  bool selected = false;
  bool store = false;
  std::function<void()> onTap;  // only for an available option
};

Widget EntryOptionCard(const EntryOptionCardArgs& a) {
  const EntryOption& option = *a.option;
  const std::string wire = entryKindWire(option.kind);
  const std::string title = pairEntryKindTitle(option.kind);
  Widgets heading;
  // Flexible lets a long title give way, leaving room for the recommended badge in the same row.
  heading.push_back(Flexible(
      Text(title, {.style = {.size = 16.0, .weight = FontWeight::bold, .color = Colors::white}})));
  if (option.recommended) {
    heading.push_back(
        Container({.key = Key("pair-entry-recommended"),
                   .padding = EdgeInsets::symmetric(8, 2),
                   .decoration = BoxDecoration{.color = kPairEntryBadge.withOpacity(0.2),
                                               .radius = BorderRadius::circular(8)},
                   .child = Text(tr("pe_recommended"),
                                 {.style = {.size = 12.0, .color = kPairEntryBadge}})}));
  }
  Widgets body;
  body.push_back(
      Row(std::move(heading), {.crossAxisAlignment = CrossAxisAlignment::center, .spacing = 8}));
  body.push_back(Text(pairEntryKindDescription(option),
                      {.style = {.size = 13.0, .color = kPairEntryMuted, .height = 1.3}}));
  // Filled only for a personal option that has an available region. It is kept outside the block
  // because the accessibility value at the end of the function uses it too, and empty there means
  // no value.
  std::string region;
  if (option.kind == EntryKind::personal) {
    if (const EntryRegion* r = pairEntryFirstAvailableRegion(option)) {
      region = r->name(Translations::language());
      body.push_back(
          Text(trArgs("pe_region", {region}), {.style = {.size = 13.0, .color = Colors::white}}));
    }
  }
  // Stays empty for an available option; otherwise the same reason is shown in red and given as
  // the accessibility description.
  std::string stateText;
  if (option.available) {
    body.push_back(PairEntryPriceBlock(option, a.store));
  } else {
    stateText = tr(pairEntryUnavailableText(option.unavailableReason));
    body.push_back(Text(stateText, {.key = Key("pair-entry-unavailable-" + wire),
                                    .style = {.size = 13.0, .color = app_colors::errorRed}}));
  }
  Widget content =
      Row({PairEntryRadioMark(a.selected),
           Expanded(Column(std::move(body), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 6}))},
          {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 12});
  const Color border = a.selected ? brand::gradientRight : kPairEntryCardBorder;
  const Color fill =
      a.selected ? Color(brand::gradientRight.withOpacity(0.12)) : app_colors::choicePanel;
  Widget card = Container({.padding = EdgeInsets::all(16),
                           .decoration = BoxDecoration{.color = fill,
                                                       .border = {a.selected ? 1.5 : 1, border},
                                                       .radius = BorderRadius::circular(16)},
                           .child = std::move(content)});
  const auto shown = pairEntryShownPrice(option);
  // The order of the tests matters: the label is read last, once the option is known to be
  // available and not free.
  const std::string price = !option.available             ? std::string()
                            : pairEntryPriceIsFree(shown) ? tr("pe_free_price")
                                                          : shown->label();
  Widget tappable = Pressable({.key = Key("pair-entry-option-" + wire),
                               .onPressed = a.onTap,
                               .focusRadius = 16,
                               .label = title,
                               .child = std::move(card)});
  // Describes the whole card as one radio button: title as label, price or unavailable reason as
  // description, region as value. The enabled flag follows availability, the same condition that
  // decides whether the card gets a tap handler.
  Widget described = Semantics(
      {.role = SemanticsRole::radioButton,
       .label = title,
       .description = option.available ? price : stateText,
       .value = region.empty() ? std::optional<std::string>() : std::optional<std::string>(region),
       .checked = a.selected,
       .enabled = option.available,
       .merge = true,
       .child = std::move(tappable)});
  return option.available ? described : Opacity(kPairEntryUnavailableOpacity, described);
}

class PairEntryChoicePageState : public State<PairEntryChoicePage> {
 public:
  void initState() override {
    // Must come before addListener, and before the first build, since _list and build use _choice
    // without a null check.
    _choice = std::make_unique<PairEntryChoiceState>(widget().args.options);
    listener_ = _choice->addListener([this] {
      // The empty setState only asks for a rebuild, because the data that changed lives in _choice
      // and not in this class. The mounted check keeps a late notification from touching a page
      // that has been taken down.
      if (mounted()) setState([] {});
    });
  }
  void dispose() override { listener_.reset(); }
  Widget build(BuildContext& context) override;

 private:
  Task<void> _submit();
  Widget _list(BuildContext& context);

  std::unique_ptr<PairEntryChoiceState> _choice;
  // True while the purchase page is open. Only _submit reads it, so it is changed without setState
  // and has no effect on how the button looks.
  bool _purchaseOpen = false;
  // Declared after _choice and therefore destroyed before it, so the subscription never outlives
  // the notifier it belongs to. Keep this order.
  Subscription listener_;
};

Widget PairEntryChoicePageState::_list(BuildContext& context) {
  Widgets list;
  list.push_back(Text(tr("pe_choice_lead"),
                      {.style = {.size = 15.0, .color = kPairEntryMuted, .height = 1.35}}));
  const EntryOptions& options = _choice->options();
  if (options.currentEntry && options.currentEntry->trial) {
    list.push_back(Text(
        trArgs("pe_choice_trial_until",
               {formatServiceDate(options.currentEntry->trial->until, serviceDateLocale(context))}),
        {.key = Key("pair-entry-choice-trial"), .style = {.size = 14.0, .color = Colors::white}}));
  }
  // This list fixes the order on screen, whatever order the options arrive in. A kind that the
  // options lack is skipped.
  for (const EntryKind kind : {EntryKind::personal, EntryKind::shared, EntryKind::free}) {
    const EntryOption* option = options.option(kind);
    if (option == nullptr) continue;
    std::function<void()> tap;
    // An unavailable option keeps an empty callback and can't be selected. The lambda captures the
    // kind by value rather than the option pointer, so it doesn't depend on that pointer staying
    // valid until the tap.
    if (option->available) tap = [this, kind] { _choice->select(kind); };
    list.push_back(EntryOptionCard({.option = option,
                                    .selected = _choice->kind() == kind,
                                    .store = widget().args.store,
                                    .onTap = std::move(tap)}));
  }
  if (const auto& error = _choice->errorKey()) {
    // A live region lets a screen reader announce the error when it appears, without the user
    // moving focus to it.
    list.push_back(Semantics(
        {.liveRegion = true,
         .child = Text(tr(*error), {.key = Key("pair-entry-choice-error"),
                                    .style = {.size = 14.0, .color = app_colors::errorRed}})}));
  }
  return Column(std::move(list), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 14});
}

Widget PairEntryChoicePageState::build(BuildContext& context) {
  // The app bar lies over the scroll view, so the content is pushed down by the system inset and
  // the bar height. With an inset of 24 the first line starts at 24 + kToolbarHeight + 8.
  const double top = mediaOf(context).padding.top + kToolbarHeight;
  Widget scroll =
      ScrollView({.key = Key("pair-entry-choice-scroll"),
                  .padding = EdgeInsets::only(16, top + 8, 16, 16),
                  .child = Align({.alignment = Alignment::topCenter(),
                                  .child = ConstrainedBox({.maxWidth = kPairEntryChoiceMaxWidth,
                                                           .child = _list(context)})})});
  std::function<void()> submit;
  // Left empty when submitting isn't allowed, which makes PairEntryPillButton draw its disabled
  // look. The button callback returns nothing, so spawn is what runs the coroutine.
  if (_choice->canSubmit()) submit = [this] { spawn(_submit(), "pair entry submit"); };
  Widget pay =
      Padding(EdgeInsets::only(16, 8, 16, 20),
              Align({.alignment = Alignment::topCenter(),
                     .child = ConstrainedBox(
                         {.maxWidth = kPairEntryChoiceMaxWidth,
                          .child = PairEntryPillButton(Key("pair-entry-choice-pay"),
                                                       _choice->actionLabel(widget().args.store),
                                                       std::move(submit), kPairEntryPayHeight)})}));
  BuildContext* at = &context;
  Widget back = PopBackButton(*at, Key("pair-entry-choice-back"));
  Widget bar = QuelvoAppBar({.title = AppBarTitleText(tr("pe_choice_title")),
                             .leading = back,
                             .automaticallyImplyLeading = false});
  // The bar comes last in the stack and is painted over the scrolling list. The pay button sits
  // outside the stack, below the expanded part, so it stays in view however long the list is.
  Widget body = Column(
      {Expanded(Stack(
           {PositionedFill(scroll), Positioned({.left = 0, .top = 0, .right = 0, .child = bar})},
           {.fit = StackFit::expand})),
       pay},
      {.crossAxisAlignment = CrossAxisAlignment::stretch});
  return PrimaryBackground(std::move(body), BgType::simple, Key("pair-entry-choice"));
}

Task<void> PairEntryChoicePageState::_submit() {
  const EntryOption* option = _choice->chosen();
  // The conditions are tested again here because the state may have changed between the build that
  // made the button and the tap.
  if (option == nullptr || !_choice->canSubmit() || _purchaseOpen) co_return;
  // Taken before the first co_await: the page may be destroyed while the coroutine is suspended,
  // and this local token can still be asked afterwards, when members can't.
  const Alive alive = this->alive();
  bool done = false;
  if (option->kind == EntryKind::free) {
    Task<bool> ordering = _choice->orderFree();
    done = co_await ordering;
  } else {
    std::optional<std::string> region;
    if (const EntryRegion* r = pairEntryFirstAvailableRegion(*option)) region = r->region;
    // The inputs are complete before the wait begins, so neither option nor the choice's options
    // are read after the coroutine resumes.
    SubscriptionPageInputs inputs = pairEntryOrderPage(_choice->options(), *option, region);
    // The page stays as it is under the purchase page; a second tap opens nothing more.
    _purchaseOpen = true;
    Task<bool> buying = subscriptionPageSeams().open(&context(), std::move(inputs));
    done = co_await buying;
    // Writes a member, so it must stay behind the alive check. Clearing the flag lets the user
    // submit again after closing the purchase page without buying.
    if (alive) _purchaseOpen = false;
  }
  // alive has to be tested first, since mounted() is itself a call on this object. If done is
  // false the page stays open with its selection.
  if (!alive || !mounted() || !done) co_return;
  MyNavigator::pop(context(), true);
}

}  // namespace

// Values fixed by the option's order win over the region passed in. With order region "a" and
// region "b" the city is "a"; with no order region it is "b"; with neither, cityId keeps its
// default. The package is always looked up with the region passed in.
SubscriptionPageInputs pairEntryOrderPage(const EntryOptions& options, const EntryOption& option,
                                          const std::optional<std::string>& region) {
  SubscriptionPageInputs in;
  in.package = pairEntryPackage(option, region);
  if (option.order && option.order->groupId) in.countryId = *option.order->groupId;
  if (option.order && option.order->region)
    in.cityId = *option.order->region;
  else if (region)
    in.cityId = *region;
  in.termMonths = static_cast<int>(option.term);
  in.initialSharedTab = option.kind == EntryKind::shared;
  in.entryForExit = options.exitServiceId;
  in.promoCode = option.promo.code;
  in.initialHomeDirect = false;
  return in;
}

Widget MakePairEntryChoicePage(PairEntryChoiceArgs args) {
  return std::make_shared<PairEntryChoicePage>(std::move(args));
}

void installPairEntryPages(PageRegistry& pages) {
  // The handler receives the arguments by const reference and MakePairEntryChoicePage takes them
  // by value, so each opened page owns its own copy.
  pages.add<PairEntryChoiceArgs>(kPairEntryChoiceRoute, [](const PairEntryChoiceArgs& a) {
    return MakePairEntryChoicePage(a);
  });
}

}  // namespace quelvo
