/*
 * Draws the page a guest meets after stage 1 and turns a tap into one NopayGateChoice. When the
 * state is created it logs the screen, and each build converts the engine's home view into
 * NopayGateFacts and lays out the label, the proved chips and the buttons. The buttons, the page
 * top's callback and the held back action all go through close(), which logs the choice and then
 * pops the route with it, so the opener receives the answer. The terms links bypass close() and
 * leave the page up. One table, kGateSignInWays, decides which choices count as a sign-in.
 */
#include "features/nopay/flow_c/nopay_c_gate_page.h"

#include <any>
#include <functional>
#include <utility>

#include "features/nopay/checkout/nopay_binding.h"
#include "features/nopay/flow_bc/nopay_bc_card.h"
#include "features/nopay/flow_bc/nopay_bc_kit.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_c/nopay_c_ladder.h"
#include "features/nopay/home/nopay_engine_widget.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/screens/nopay_signin_sheet.h"
#include "features/nopay/ui/nopay_back_held.h"
#include "features/nopay/ui/nopay_tr.h"
#include "widgets/basic.h"
#include "widgets/inherited.h"
#include "widgets/labelled_tap.h"
#include "widgets/route.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

class NopayCGatePageState;

class NopayCGatePage : public NopayEngineWidget<NopayCGatePage, NopayCGatePageState> {
 public:
  using NopayEngineWidget::NopayEngineWidget;
  std::string typeName() const override { return "NopayCGatePage"; }
};

constexpr Color kGateBackground = Color::rgb(0x0B1220);
constexpr Color kGateLabel = Color::rgb(0x9DB8FF);
constexpr double kGateMaxWidth = 520;

Widget gateText(std::string text, double size, Color color, FontWeight weight = FontWeight::regular,
                Key key = {}) {
  return Text(std::move(text),
              {.key = std::move(key),
               .style = {.size = size, .weight = weight, .color = color, .height = 1.3},
               .align = TextAlign::center});
}

// A link in the terms line that a screen reader reads as a button.
Widget gateLink(Key key, const std::string& label, std::function<void()> onTap) {
  // The label goes in twice: once for the tap target and once as the visible underlined text, so
  // the two cannot drift apart.
  return LabelledTap(
      std::move(key), label, onTap,
      Text(label, {.style = {.size = 12.5, .color = Colors::white, .underline = true}}));
}

Widget gateMuted(const std::string& text) {
  return Text(text, {.style = {.size = 12.5, .color = nopay_palette::muted}});
}

class NopayCGatePageState : public State<NopayCGatePage> {
 public:
  // These events belong here and not in build(), which can run many times for one showing; moved
  // there, each rebuild would log the gate again.
  void initState() override {
    log().screen("C5");
    log().gateShown();
    log().registerGate();
  }

  Widget build(BuildContext& context) override {
    // Read afresh on each build and never stored, so a rebuild shows the engine's current minutes,
    // checks and speed.
    const NopayGateFacts facts = nopayGateFacts(engine().view());
    Widgets children;
    // Leaving by the page top counts as "later", the same answer as the quiet button and the back
    // action, so the opener needs no separate case for it.
    children.push_back(NopayBcPageTop([this] { close(NopayGateChoice::later); }));
    children.push_back(SizedBox(0, 12));
    children.push_back(Center(NopayPowerBadge(app_icons::pause)));
    children.push_back(Text(npBcTr("c5_label", {{"m", std::to_string(facts.stage1Minutes)}}),
                            {.key = Key("nopay-gate-label"),
                             .style = {.size = 12,
                                       .weight = FontWeight::bold,
                                       .color = kGateLabel,
                                       .letterSpacing = 1.5},
                             .align = TextAlign::center}));
    children.push_back(gateText(npBcTr("c5_title"), 30, Colors::white, FontWeight::bold));
    // With nothing proved the whole box is left out, heading included, rather than shown empty.
    if (!facts.proved.empty()) {
      Widgets chips;
      for (const std::string& item : facts.proved) chips.push_back(NopayDoneChip(item));
      children.push_back(Container(
          {.key = Key("nopay-gate-proved"),
           .padding = EdgeInsets::all(14),
           .decoration =
               BoxDecoration{.color = nopay_palette::surface, .radius = BorderRadius::circular(14)},
           .child = Column({Text(npBcTr("c5_checked"), {.style = {.size = 13,
                                                                  .weight = FontWeight::semiBold,
                                                                  .color = nopay_palette::muted}}),
                            Wrap(std::move(chips), {.spacing = 6, .runSpacing = 6})},
                           {.crossAxisAlignment = CrossAxisAlignment::stretch,
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 10})}));
    }
    // The minutes are passed twice: as a number that selects the plural form and as the text put
    // in place of "m". Both must come from the same value or the wording would not agree with the
    // figure.
    children.push_back(
        gateText(trPlural("nopay.a2c.c5_text", static_cast<double>(facts.stage2Minutes),
                          {{"m", std::to_string(facts.stage2Minutes)}}),
                 15, nopay_palette::text, FontWeight::regular, Key("nopay-gate-text")));
    children.push_back(NopaySocialButton({.key = Key("nopay-gate-google"),
                                          .label = npTr("with_google"),
                                          .onTap = [this] { close(NopayGateChoice::google); },
                                          .asset = kNopayGoogleButtonAsset}));
    children.push_back(NopaySocialButton({.key = Key("nopay-gate-email"),
                                          .label = npTr("with_email"),
                                          .onTap = [this] { close(NopayGateChoice::email); },
                                          .icon = Icons::email,
                                          .dark = true}));
    children.push_back(NopayOutlineButton({.key = Key("nopay-gate-keep"),
                                           .label = npBcTr("c5_keep"),
                                           .onTap = [this] { close(NopayGateChoice::keep); }}));
    children.push_back(NopayQuietButton({.key = Key("nopay-gate-later"),
                                         .label = npTr("not_now"),
                                         .onTap = [this] { close(NopayGateChoice::later); }}));
    // The links open the browser; the page stays.
    BuildContext* at = &context;
    // The context is held by raw pointer, so the alive handle is tested before it is dereferenced;
    // a link callback that outlives the state then does nothing. The lambda is copied into both
    // links, and each copy carries its own handle.
    auto openPage = [at, alive = alive()](const char* path) {
      if (alive) spawn(openNopaySitePage(*at, path), "nopay site page");
    };
    children.push_back(Wrap(
        {gateMuted(npTr("terms_prefix") + " "),
         gateLink(Key("nopay-gate-terms"), npTr("terms"), [openPage] { openPage("terms-of-use"); }),
         gateMuted(" " + npTr("and") + " "),
         gateLink(Key("nopay-gate-privacy"), npTr("privacy_accusative"),
                  [openPage] { openPage("privacy-policy"); })},
        {.runSpacing = 4, .alignment = MainAxisAlignment::center}));

    // The kit's texts include the page top's wordmark.
    return NopayBackHeldDark(
        context,
        [this] {
          // The back callback may arrive when the state is no longer mounted, and close() needs a
          // context to pop with.
          if (mounted()) close(NopayGateChoice::later);
        },
        Container({.key = Key(kNopayGatePageKey),
                   .color = kGateBackground,
                   .child = ScrollView(
                       {.padding = EdgeInsets::only(20, 16, 20, 24),
                        .child = Center(Container(
                            {.maxWidth = kGateMaxWidth,
                             .child = Column(std::move(children),
                                             {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 14})}))})}));
  }

 private:
  NopayEngine& engine() const { return *widget().engine; }
  // Created on first use, because the engine is reached through widget(). Later calls return the
  // same object, so the events of one showing share one logger.
  NopayBcEvents& log() {
    if (!log_) log_.emplace(engine().sink());
    return *log_;
  }

  // Records the choice and pops with it; a second tap while leaving does nothing.
  void close(NopayGateChoice choice) {
    // The flag is set before anything is logged or popped, so a repeated tap or a back press
    // during the exit can neither log a second choice nor pop another route.
    if (closed_ || !mounted()) return;
    closed_ = true;
    log().gateAction(nopayGateAction(choice));
    // Only a sign-in choice has a method, so "keep" and "later" log the action alone. For email
    // the log gets the action "signin" and then an attempt with the emailSignup method.
    if (const auto method = nopayGateMethod(choice)) log().authAttempt(*method);
    // The result travels as std::any holding exactly a NopayGateChoice; a reader has to cast to
    // that same type. Logging comes first because popping starts taking the page down.
    nopayCloser(context())(std::any(choice));
  }

  std::optional<NopayBcEvents> log_;
  // Never reset: one page instance gives at most one answer.
  bool closed_ = false;
};

// The gate's sign-in ways and the auth method each one starts.
constexpr std::pair<NopayGateChoice, NopayAuthMethod> kGateSignInWays[] = {
    {NopayGateChoice::apple, NopayAuthMethod::apple},
    {NopayGateChoice::google, NopayAuthMethod::google},
    {NopayGateChoice::email, NopayAuthMethod::emailSignup},
};

}  // namespace

// A choice is a sign-in exactly when the table gives it a method, so a new way added to
// kGateSignInWays becomes "signin" here without a change. Anything that is neither a sign-in nor
// keep falls to "later".
std::string nopayGateAction(NopayGateChoice choice) {
  if (nopayGateMethod(choice)) return "signin";
  return choice == NopayGateChoice::keep ? "keep" : "later";
}

// A linear search of the table. A choice without a row, such as keep or later, gives none, which
// callers use as the test for "not a sign-in".
std::optional<std::string> nopayGateMethod(NopayGateChoice choice) {
  for (const auto& [way, method] : kGateSignInWays) {
    if (way == choice) return std::string(nopayAuthMethodWire(method));
  }
  return std::nullopt;
}

// The B/C part of the view is optional. Without it, a view with 5 minutes gives stage 1 of 5 and
// stage 2 of the fallback 25, and no speed is listed.
NopayGateFacts nopayGateFacts(const NopayHomeView& view) {
  NopayGateFacts facts;
  const NopayBcView* bc = view.bc.get();
  facts.stage1Minutes = bc ? bc->minutes : view.minutes;
  facts.stage2Minutes = bc ? bc->stage2Minutes : kNopayStage2MinutesFallback;
  // Chips in other states are skipped, so unfinished or failed checks are not shown as proved. The
  // names keep the order of the view's chips.
  for (const NopayChip& chip : view.chips) {
    if (chip.state == NopayChipState::ok || chip.state == NopayChipState::applied)
      facts.proved.push_back(npCheckName(chip.category, view.directCountryName));
  }
  // Added after the loop so the speed comes last. The null test must come first, since bc may be
  // absent, and an unmeasured speed adds no chip.
  if (bc && bc->speedMbps)
    facts.proved.push_back(npBcTr("c3_mbps", {{"n", std::to_string(*bc->speedMbps)}}));
  return facts;
}

Widget NopayDoneChip(std::string text) {
  return Container({.padding = EdgeInsets::symmetric(10, 5),
                    .decoration = BoxDecoration{.color = kNopayBcGreen.withAlpha(0.12),
                                                .border = {1, kNopayBcGreen},
                                                .stadium = true},
                    .child = Text(std::move(text), {.style = {.size = 12.5,
                                                              .weight = FontWeight::semiBold,
                                                              .color = kNopayBcGreen}})});
}

Widget MakeNopayCGatePage(NopayEngine& engine) { return std::make_shared<NopayCGatePage>(engine); }

void installNopayGatePages(PageRegistry& pages) {
  pages.add<NopayGateArgs>(
      kNopayGateRoute,
      [](const NopayGateArgs& a) {
        // Route arguments may carry their own engine; a null one falls back to the shared engine.
        // The reference is passed on, so the chosen engine has to outlive the page.
        return MakeNopayCGatePage(a.engine ? *a.engine : Nopay::engine());
      },
      PageTransition::atOnce);
}

}  // namespace quelvo
