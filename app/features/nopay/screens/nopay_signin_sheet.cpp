/*
 * Draws the trial's sign-in sheet, reports its opening and closing to the engine's UI events and
 * answers what the user picked. showNopaySignin logs the opening, shows NopaySigninBody through
 * showNopaySheet and waits; a sign-in button or the login link closes the sheet with a
 * NopaySigninChoice, which comes back as the awaited result. The body keeps no state of its own:
 * it reads engine->view() again whenever the engine notifies, so the pill and the text can change
 * while the sheet is up. The terms and privacy links open site pages and close nothing.
 */
#include "features/nopay/screens/nopay_signin_sheet.h"

#include <any>
#include <functional>
#include <string>
#include <utility>

#include "features/nopay/nopay_palette.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/ui/nopay_tr.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/labelled_tap.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr Color kPillEnded = Color::rgb(0x7C93C3);

// A link in running text that a screen reader reads as a button.
Widget nopaySigninLink(Key key, const std::string& label, bool bold, std::function<void()> onTap) {
  // Bold and underline exclude each other: the legal links are underlined at regular weight, the
  // login link is bold without a line.
  Widget text = Text(label, {.style = {.size = 13.5,
                                       .weight = bold ? FontWeight::bold : FontWeight::regular,
                                       .color = Colors::white,
                                       .underline = !bold}});
  return LabelledTap(std::move(key), label, onTap, std::move(text));
}

Widget signinMuted(const std::string& text) {
  return Text(text, {.style = {.size = 13.5, .color = nopay_palette::muted}});
}

// One tone colours the dot, the text and, at 16% opacity, the background, so an ended trial
// changes the whole pill at once. The "tnum" feature gives digits equal widths, which keeps the
// pill from shifting as the countdown ticks.
Widget signinStatusPill(const std::string& text, bool ended) {
  const Color tone = ended ? kPillEnded : nopay_palette::green;
  return Center(Container(
      {.key = Key("nopay-signin-pill"),
       .padding = EdgeInsets::symmetric(14, 7),
       .decoration = BoxDecoration{.color = tone.withOpacity(0.16), .stadium = true},
       .child = Row({Container({.width = 8,
                                .height = 8,
                                .decoration = BoxDecoration{.color = tone, .stadium = true}}),
                     Text(text, {.style = {.size = 13.5,
                                           .weight = FontWeight::bold,
                                           .color = tone,
                                           .fontFeatures = "tnum"}})},
                    {.mainAxisSize = MainAxisSize::min, .spacing = 8})}));
}

}  // namespace

// The engine is held as a raw pointer and read on each rebuild, so it must outlive the sheet; the
// copy is shared and may be null, which selects the standard texts.
Widget NopaySigninBody(NopaySigninBodyOptions o) {
  NopayEngine* engine = o.engine;
  auto copy = o.copy;
  return Builder([engine, copy](BuildContext& outer) {
    // Made from the outer context, once for the sheet, so the rebuilds below on engine changes
    // reuse the same closer.
    const auto close = nopayCloser(outer);
    return ListenableBuilder(*engine, [engine, copy, close](BuildContext& inner) {
      const NopayHomeView& view = engine->view();
      // The countdown can run out before the stage moves on: with the stage still running and 0
      // seconds left, this is already true. An absent remainingSeconds does not count as ended.
      const bool ended = view.stage == NopayHomeStage::returnWindow || view.end.has_value() ||
                         (view.remainingSeconds && *view.remainingSeconds < 1);
      const bool running = view.stage == NopayHomeStage::running && view.remainingSeconds &&
                           *view.remainingSeconds >= 1;
      Widgets rows;
      // The ended look wins over the caller's copy, and the copy over the countdown. The last
      // branch may read remainingSeconds without a check, because it is reached only when running
      // is true, and running requires a value of at least 1. With none of the three there is no
      // pill.
      if (ended || running || copy) {
        std::string pill;
        if (ended) {
          pill = npTr("notify_end_title");
        } else if (copy) {
          pill = copy->chip;
        } else {
          pill = npTr("signin_running", {{"time", npCountdown(*view.remainingSeconds)}});
        }
        rows.push_back(signinStatusPill(pill, ended));
      }
      rows.push_back(
          Text(npTr("signin_title"),
               {.style = {.size = 22, .weight = FontWeight::bold, .color = nopay_palette::text},
                .align = TextAlign::center}));
      const TextStyle plain = nopaySheetTextStyle();
      if (ended) {
        rows.push_back(Text(npTr("end_text"), {.style = plain, .align = TextAlign::center}));
      } else if (copy) {
        rows.push_back(Text(copy->text, {.style = plain, .align = TextAlign::center}));
      } else {
        // The bonus part of the sentence differs from its neighbours only in weight and colour, so
        // all three pieces keep the same size and line height.
        TextStyle bold = plain;
        bold.weight = FontWeight::bold;
        bold.color = Colors::white;
        rows.push_back(RichText({{npTr("signin_text_a"), plain},
                                 {npTr("signin_text_bonus"), bold},
                                 {npTr("signin_text_b"), plain}},
                                {.align = TextAlign::center}));
      }
      // The std::any must hold a NopaySigninChoice itself, the type showNopaySignin asks
      // showNopaySheet for.
      rows.push_back(
          NopaySocialButton({.key = Key("nopay-signin-google"),
                             .label = npTr("with_google"),
                             .onTap = [close] { close(std::any(NopaySigninChoice::google)); },
                             .asset = kNopayGoogleButtonAsset}));
      rows.push_back(
          NopaySocialButton({.key = Key("nopay-signin-email"),
                             .label = npTr("with_email"),
                             .onTap = [close] { close(std::any(NopaySigninChoice::email)); },
                             .icon = Icons::email,
                             .dark = true}));
      // A tap comes only while the sheet is on screen; the sheet stays open.
      BuildContext* sheet = &inner;
      auto openPage = [sheet](const char* path) {
        spawn(openNopaySitePage(*sheet, path), "nopay site page");
      };
      rows.push_back(Wrap({signinMuted(npTr("terms_prefix") + " "),
                           nopaySigninLink(Key("nopay-signin-terms"), npTr("terms"), false,
                                           [openPage] { openPage("terms-of-use"); }),
                           signinMuted(" " + npTr("and") + " "),
                           nopaySigninLink(Key("nopay-signin-privacy"), npTr("privacy_accusative"),
                                           false, [openPage] { openPage("privacy-policy"); })},
                          {.runSpacing = 4, .alignment = MainAxisAlignment::center}));
      rows.push_back(Wrap({signinMuted(npTr("have_account") + " "),
                           nopaySigninLink(Key("nopay-signin-login"), npTr("login"), true,
                                           [close] { close(std::any(NopaySigninChoice::login)); })},
                          {.alignment = MainAxisAlignment::center}));
      return nopaySheetColumn(Key("nopay-signin"), std::move(rows), 14);
    });
  });
}

// A coroutine that holds context and engine by reference: the engine is used again after the wait,
// so the caller must keep it alive until the task ends.
Task<std::optional<NopaySigninChoice>> showNopaySignin(BuildContext& context, NopayEngine& engine,
                                                       std::shared_ptr<const NopaySigninCopy> copy,
                                                       NpRegisterReason reason) {
  NopayUiEvents& events = engine.ui();
  events.sheetOpened(NpSheet::signin);
  events.screen(NpScreen::a6);
  events.registerShown(reason);
  // The options are copied into the builder, so the copy text stays owned for as long as the sheet
  // may rebuild.
  const NopaySigninBodyOptions body{.engine = &engine, .copy = std::move(copy)};
  Task<std::optional<NopaySigninChoice>> showing = showNopaySheet<NopaySigninChoice>(
      context, [body](BuildContext&) { return NopaySigninBody(body); }, true, /*tall=*/true);
  const std::optional<NopaySigninChoice> choice = co_await showing;
  // A closing is logged on either outcome, "dismissed" standing for no choice; the authentication
  // attempt is logged only for a real choice, and after the closing.
  events.sheetClosed(NpSheet::signin, choice ? toString(*choice) : std::string("dismissed"));
  if (choice) events.authAttempt(std::string(nopayAuthMethodWire(nopaySigninAuthMethod(*choice))));
  co_return choice;
}

}  // namespace quelvo
