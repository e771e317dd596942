/*
 * Draws a gift as a full card or a small thumbnail, and loads the card's wording in the gift's
 * language rather than the app's. The view state starts a load when it is created and again when
 * the language changes; until texts arrive, labels come from the app's own translations and the
 * term is a bare number. Loaded texts sit in one process-wide cache together with the folder root
 * and the reader, so those two are to be set before the first load. The background decoration is
 * computed from the design name alone, which keeps it identical on every repaint.
 */
#include "features/gift/gift_card_view.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "features/gift/gift_designs.h"
#include "localization/app_languages.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "widgets/animation.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/inherited.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

class GiftCardViewState;

// An infinite width asks for all the parent allows, so the message box spans the card even when
// the message is one short word.
constexpr double kGiftCardFullWidth = std::numeric_limits<double>::infinity();

class GiftCardView : public StatefulOf<GiftCardView, GiftCardViewState> {
 public:
  GiftCardViewOptions o;
  std::string typeName() const override { return "GiftCardView"; }
};

// Shared by the card and the thumbnail so both show a design in the same colours: c1 at the top
// left, c2 halfway, c3 at the bottom right.
Gradient giftCardGradient(const GiftDesignLook& d) {
  return Gradient::linear(Alignment::topLeft(), Alignment::bottomRight(),
                          {{0, d.c1}, {0.5, d.c2}, {1, d.c3}});
}

// The cache holds only languages that were read successfully. No root means the folder of the
// translation assets, and a null reader means giftCardReadFolder.
struct GiftCardStringsState {
  std::map<std::string, GiftCardStrings::Strings> cache;
  std::optional<std::string> root;
  GiftCardStrings::Reader reader = nullptr;
};
// Built on first use, so a setter may run at any point of start-up, and the reference stays valid
// for the rest of the process.
GiftCardStringsState& giftCardStringsState() {
  static GiftCardStringsState s;
  return s;
}

// An empty map becomes none here, which keeps load() from caching a folder without texts. The
// folder is taken by value because the coroutine frame has to own it.
Task<std::optional<GiftCardStrings::Strings>> giftCardReadFolder(std::string folder) {
  auto strings = loadTranslationFolder(folder, nullptr);
  if (strings.empty()) co_return std::nullopt;
  co_return strings;
}

// A small deterministic generator: the same design always draws the same pattern.
class GiftDecorRandom {
 public:
  // A xorshift state of 0 would produce 0 forever, hence the replacement by 1.
  explicit GiftDecorRandom(uint16_t seed) : state_(0x9E3779B9u ^ seed) {
    if (state_ == 0) state_ = 1;
  }
  // One xorshift32 step with the shifts 13, 17 and 5. Changing a shift or the start constant moves
  // every item of every design.
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Drops the low 8 bits and divides the remaining 24 by 2^24, so the result runs from 0 up to but
  // not including 1; the largest is 16777215 / 16777216.
  double uniform() { return (next() >> 8) / 16777216.0; }
  // Uses up one generator step, just as uniform() does, so swapping the two calls in paint() would
  // change the pattern.
  bool bit() { return (next() >> 16) & 1u; }

 private:
  uint32_t state_;
};

class GiftCardViewState : public State<GiftCardView> {
 public:
  void initState() override {
    if (widget().o.animate) _swim.repeat();
    _loadStrings();
  }
  // Only a new language triggers another load; other options are read afresh by build(). The
  // animation is touched only when its running state differs from the option, so an ordinary
  // rebuild leaves the floating logo undisturbed.
  void didUpdateWidget(const GiftCardView& old) override {
    const auto& before = old.o;
    const auto& now = widget().o;
    if (before.lang != now.lang) _loadStrings();
    if (now.animate && !_swim.isAnimating()) _swim.repeat();
    if (!now.animate && _swim.isAnimating()) _swim.stop();
  }

  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    const GiftDesignLook& d = giftDesignLook(o.design);
    return o.thumb ? _thumb(d) : _card(d);
  }

 private:
  // Notes the language last asked for, then starts the load without waiting for it. The alive
  // token goes along because the load can finish after this state is gone.
  void _loadStrings() {
    const std::string lang = widget().o.lang;
    _asked = lang;
    const Alive alive = this->alive();
    spawn(_receive(GiftCardStrings::load(lang), lang, alive), "gift card texts");
  }
  Task<void> _receive(Task<std::optional<GiftCardStrings::Strings>> loading, std::string lang,
                      Alive alive) {
    auto strings = co_await std::move(loading);
    // The alive test has to come first: once the state is destroyed, mounted() and _asked can no
    // longer be read. The language tests drop late answers; if the gift changes from "de" to "fr"
    // while "de" is being read, _asked is "fr" and the "de" texts are thrown away.
    if (!alive || !mounted() || _asked != lang || widget().o.lang != lang) co_return;
    // A load that ended with none also replaces the earlier texts, and the labels then come from
    // the app's translations.
    setState([&] { _strings = std::move(strings); });
  }

  // Prefers the gift language's text and falls back per key, so one missing key does not push the
  // whole card into the app's language. Texts from the folder are raw, so placeholders such as the
  // name are filled in here.
  std::string _t(const std::string& key, const TrNamedArgs& args = {}) const {
    if (auto own = GiftCardStrings::lookup(_strings, key))
      return formatPlaceholders(*own, {}, args);
    return formatPlaceholders(tr(key, args), {}, args);
  }

  // Builds the column from top to bottom. Recipient, message and sender are optional, and each
  // adds its own gap in front of itself, so a part left out leaves no hole.
  Widget _card(const GiftDesignLook& d) {
    const auto& o = widget().o;
    // Trimmed before the emptiness tests, so a name or message of spaces alone counts as absent.
    const std::string recipient = trimText(o.recipientName);
    const std::string message = trimText(o.message);
    const std::string sender = trimText(o.senderName);
    const auto white = [](double a) { return Colors::white.withOpacity(a); };
    Widgets column{
        Container({.padding = EdgeInsets::symmetric(12, 5),
                   .decoration = BoxDecoration{.color = white(0.16),
                                               .border = {1, white(0.28)},
                                               .radius = BorderRadius::circular(20)},
                   .child = Row({Icon(d.badge, {.key = Key("gift-card-badge-icon"),
                                                .size = 14,
                                                .color = Colors::white}),
                                 Text(_t("gift_card_badge"), {.key = Key("gift-card-badge"),
                                                              .style = {.size = 12.0,
                                                                        .weight = FontWeight::bold,
                                                                        .color = Colors::white,
                                                                        .letterSpacing = 0.6}})},
                                {.mainAxisSize = MainAxisSize::min, .spacing = 6})}),
        SizedBox(0, 10),
        _jelly(128, d.c3),
        SizedBox(0, 8),
        Text(GiftCardStrings::term(_strings, o.lang, o.termMonths),
             {.key = Key("gift-card-term"),
              .style = {.size = 30.0,
                        .weight = FontWeight::extraBold,
                        .color = Colors::white,
                        .height = 1.1},
              .align = TextAlign::center}),
        Text("QuelvoVPN", {.style = {.size = 15.0,
                                     .weight = FontWeight::semiBold,
                                     .color = white(0.82),
                                     .letterSpacing = 0.4},
                           .align = TextAlign::center}),
    };
    if (!recipient.empty()) {
      column.push_back(SizedBox(0, 14));
      column.push_back(
          Text(_t("gift_card_for", {{"name", recipient}}),
               {.key = Key("gift-card-for"),
                .style = {.size = 18.0, .weight = FontWeight::bold, .color = Colors::white},
                .align = TextAlign::center}));
    }
    if (!message.empty()) {
      column.push_back(SizedBox(0, 10));
      column.push_back(Container(
          {.key = Key("gift-card-message"),
           .width = kGiftCardFullWidth,
           .padding = EdgeInsets::symmetric(14, 12),
           .decoration = BoxDecoration{.color = white(0.13), .radius = BorderRadius::circular(16)},
           .child =
               Text(message,
                    {.style = {.size = 15.0, .color = Colors::white, .height = 1.4, .italic = true},
                     .align = TextAlign::center})}));
    }
    if (!sender.empty()) {
      column.push_back(SizedBox(0, 10));
      column.push_back(
          Text(_t("gift_card_from", {{"name", sender}}),
               {.key = Key("gift-card-from"),
                .style = {.size = 14.0, .weight = FontWeight::semiBold, .color = white(0.86)},
                .align = TextAlign::center}));
    }
    column.push_back(SizedBox(0, 14));
    // With neither flag set the card says it is paid. giftCardFace() sets neither, so a caller
    // showing an unpaid gift has to set the flag itself.
    const char* note = o.preview  ? "gift_card_preview_note"
                       : o.unpaid ? "gift_card_unpaid_note"
                                  : "gift_card_paid_note";
    column.push_back(Text(_t(note), {.key = Key("gift-card-note"),
                                     .style = {.size = 12.0, .color = white(0.70)},
                                     .align = TextAlign::center}));
    // The decoration comes first in the stack and so lies beneath the texts. It fills whatever
    // size the padded column gives the card, and clipping cuts it off at the rounded corners.
    Widget card = Container(
        {.key = Key("gift-card"),
         .decoration = BoxDecoration{.gradient = giftCardGradient(d),
                                     .border = {1, white(0.14)},
                                     .radius = BorderRadius::circular(28)},
         .clip = true,
         .child = Stack(
             {PositionedFill(
                  CustomPaint({.key = Key("gift-card-decor"),
                               .painter = std::make_shared<GiftDecorPainter>(o.design, false)})),
              Padding(EdgeInsets::only(22, 20, 22, 22),
                      Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::center,
                                                 .mainAxisSize = MainAxisSize::min}))})});
    // Direction and locale follow the gift's language, not the app's, for everything inside the
    // card. The codes are compared exactly, so another right-to-left language has to be added
    // here.
    const bool rtl = o.lang == "ar" || o.lang == "ur";
    return Provide(
        LocaleData{.locale = o.lang, .direction = rtl ? TextDirection::rtl : TextDirection::ltr},
        std::move(card));
  }

  // Shows the term as a bare number and needs no loaded texts. The stack expands to the space it
  // is given, so the surrounding layout decides the thumbnail's size.
  Widget _thumb(const GiftDesignLook& d) {
    const auto& o = widget().o;
    return Container(
        {.key = Key("gift-card-thumb"),
         .decoration =
             BoxDecoration{.gradient = giftCardGradient(d), .radius = BorderRadius::circular(14)},
         .clip = true,
         .child = Stack(
             {PositionedFill(
                  CustomPaint({.key = Key("gift-card-decor"),
                               .painter = std::make_shared<GiftDecorPainter>(o.design, true)})),
              Center(Image({.asset = kGiftLogoAsset,
                            .width = 34.0,
                            .tint = Colors::white.withOpacity(0.95)})),
              Positioned({.right = 4.0,
                          .bottom = 4.0,
                          .child = Container(
                              {.key = Key("gift-card-thumb-months"),
                               .padding = EdgeInsets::symmetric(5, 1),
                               .decoration = BoxDecoration{.color = Colors::black.withOpacity(0.28),
                                                           .radius = BorderRadius::circular(8)},
                               .child = Text(std::to_string(o.termMonths),
                                             {.style = {.size = 11.0,
                                                        .weight = FontWeight::extraBold,
                                                        .color = Colors::white}})})})},
             {.fit = StackFit::expand})});
  }

  // The floating logo: the glow and the logo are built once; only their transform follows _swim.
  Widget _jelly(double size, Color glow) {
    // All measures scale with size: at the card's 128 the glow is 115.2 across and the logo 128
    // high. The glow fades from faint white to the fully transparent design colour, which avoids a
    // visible edge.
    Widget body = Stack(
        {Container({.width = 0.9 * size,
                    .height = 0.9 * size,
                    .decoration = BoxDecoration{.gradient = Gradient::radial(
                                                    Alignment::center(), 0.5,
                                                    {{0, Colors::white, 0.28}, {1, glow, 0}}),
                                                .circle = true}}),
         Image({.asset = kGiftLogoAsset, .height = size, .tint = Colors::white.withOpacity(0.95)})},
        {.alignment = Alignment::center(), .clip = false});
    // The fixed box keeps the moving logo from shifting the column. At 128 it is 143.36 high,
    // leaving 7.68 above and below the logo, more than the 6.4 it travels each way.
    return SizedBox(1.2 * size, 1.12 * size,
                    ListenableBuilder(_swim, [this, size, body](BuildContext&) -> Widget {
                      // One run of _swim is a full sine turn, so its end meets its start without a
                      // jump. At a quarter of the run the sine is 1 and the logo is at its
                      // highest, 0.05 * size above the middle. The 0.8 offset makes the tilt peak
                      // at a different moment than the height.
                      const double a = 2 * std::numbers::pi * _swim.value();
                      return Center(Transform({.key = Key("gift-card-logo"),
                                               .rotation = 0.06 * std::sin(a + 0.8),
                                               .translate = {0, -0.05 * size * std::sin(a)},
                                               .child = body}));
                    }));
  }

  AnimationController _swim{Duration(4200)};
  // None until the first load succeeds, and again after a load that found nothing.
  std::optional<GiftCardStrings::Strings> _strings;
  // Language of the latest request; _receive compares against it to recognise outdated answers.
  std::string _asked;
};

}  // namespace

// Answers from the cache when it can, otherwise reads the folder. An unknown language and a folder
// without texts both give none, and callers treat the two alike.
Task<std::optional<GiftCardStrings::Strings>> GiftCardStrings::load(std::string lang) {
  auto& s = giftCardStringsState();
  // The code comes from the backend or a public card: only interface languages name a folder.
  bool known = false;
  for (const auto& l : appLanguages()) known = known || l.code == lang;
  if (!known) co_return std::nullopt;
  if (auto it = s.cache.find(lang); it != s.cache.end()) co_return it->second;
  const std::string folder = s.root.value_or(Translations::assetsDir()) + "/" + lang;
  auto reading = (s.reader ? s.reader : giftCardReadFolder)(folder);
  auto strings = co_await reading;
  // Only a successful read is kept, so a failed one is tried again at the next load. Two loads of
  // the same language can both miss the cache while the first is still reading; emplace then keeps
  // the entry stored first.
  if (strings) giftCardStringsState().cache.emplace(lang, *strings);
  co_return strings;
}

// None covers both texts not loaded and a missing key. A key with an empty text is found, so it is
// returned as empty and triggers no fallback.
std::optional<std::string> GiftCardStrings::lookup(const std::optional<Strings>& strings,
                                                   const std::string& key) {
  if (!strings) return std::nullopt;
  const auto it = strings->find(key);
  if (it == strings->end()) return std::nullopt;
  return it->second;
}

// For "en", 1 month looks up "oskel_duration.month.one" and 3 months the ".other" text. Unlike
// _t() it never turns to the app's translations, so with no texts loaded 12 months is shown as
// "12".
std::string GiftCardStrings::term(const std::optional<Strings>& strings, const std::string& lang,
                                  int64_t months) {
  std::string form = pluralCategory(lang, static_cast<double>(months));
  if ((form == "zero" || form == "two") && lang != "ar") form = "other";
  auto text = lookup(strings, "oskel_duration.month." + form);
  // Catches a plural form the folder has no text for; when the form already was "other" this
  // merely repeats the lookup.
  if (!text) text = lookup(strings, "oskel_duration.month.other");
  const std::string count = std::to_string(months);
  if (!text) return count;
  return formatPlaceholders(*text, {}, {{"count", count}});
}

// Neither setter clears the cache: a language already loaded keeps its texts whatever root or
// reader is set afterwards.
void GiftCardStrings::setRoot(std::string root) { giftCardStringsState().root = std::move(root); }
void GiftCardStrings::setReader(Reader reader) { giftCardStringsState().reader = reader; }
// Drops the cache, the root and the reader together, so the next load starts from the defaults.
void GiftCardStrings::resetForTest() { giftCardStringsState() = GiftCardStringsState{}; }

uint16_t GiftDecorPainter::seedOf(const std::string& design) {
  uint32_t h = 2166136261u;  // FNV-1a: stable across runs and builds, unlike std::hash
  // The bytes are read as unsigned because a signed char would extend its sign into h and give
  // non-ASCII names another seed on some platforms.
  for (const unsigned char c : design) {
    h ^= c;
    h *= 16777619u;
  }
  // Keeps the low 16 bits. An empty name skips the loop and yields the low half of the start
  // value, which is still a usable seed.
  return static_cast<uint16_t>(h & 0xFFFFu);
}

// Draws the same numbers in the same order on each call, so a repaint moves nothing. The thumbnail
// uses the card's seed, and its 10 items are the card's first 10 at matching relative places. An
// unknown design gets the star shape, but its places follow from its own name.
void GiftDecorPainter::paint(Canvas& canvas, Size size) {
  GiftDecorRandom rnd(seedOf(design_));
  const int count = thumb_ ? 10 : 26;
  const Color party[] = {Color::argb(0xFFFFE07A), Color::argb(0xFF7AF0FF), Color::argb(0xFFFF9BD2),
                         Colors::white};
  for (int i = 0; i < count; ++i) {
    const double u1 = rnd.uniform();
    const bool side = rnd.bit();
    // Declarators are evaluated left to right, so the order of the draws is fixed. As function
    // arguments they would have no guaranteed order.
    const double u2 = rnd.uniform(), u3 = rnd.uniform(), u4 = rnd.uniform();
    // Keeps items in the outer fifth on either side, clear of the texts in the middle. On a card
    // 300 wide, u1 = 0.5 gives x = 30, or 270 when mirrored.
    double x = u1 * 0.2 * size.width;
    if (side) x = size.width - x;
    const double y = u2 * size.height;
    // The base size runs from 2 to just under 6 on the card and from 1.2 to just under 3.2 on the
    // thumbnail; each shape below scales with it.
    const double s = thumb_ ? 1.2 + u3 * 2 : 2 + u3 * 4;
    const double alpha = 0.12 + u4 * 0.28;
    if (design_ == "party") {
      // The extra draw belongs to this design alone. A half turn covers every angle, as a
      // rectangle looks the same after 180 degrees.
      const double u5 = rnd.uniform();
      canvas.save();
      // Moving the origin to the item lets the rectangle turn about its own centre; save and
      // restore keep one item's transform from reaching the next.
      canvas.translate(x, y);
      canvas.rotate(u5 * std::numbers::pi);
      Path p;
      p.addRoundedRect(Rect{-1.2 * s, -0.5 * s, 2.4 * s, s}, BorderRadius::circular(1));
      canvas.drawPath(p, Paint{.color = party[i % 4].withAlpha(std::min(1.0, alpha + 0.25))});
      canvas.restore();
    } else if (design_ == "winter") {
      Path p;
      // Three lines through the centre, 60 degrees apart, make a six-armed flake. They enclose no
      // area, so the path is stroked, not filled.
      for (const double deg : {0.0, 60.0, 120.0}) {
        const double r = deg * std::numbers::pi / 180, dx = 1.4 * s * std::cos(r),
                     dy = 1.4 * s * std::sin(r);
        p.moveTo(x - dx, y - dy).lineTo(x + dx, y + dy);
      }
      canvas.drawPath(p, Paint{.color = Colors::white.withAlpha(alpha),
                               .stroke = true,
                               .strokeWidth = 1.2,
                               .cap = StrokeCap::round});
    } else if (design_ == "heart") {
      const double h = 1.3 * s;
      Path p;
      // Starts at the lower tip, curves up the left side to the notch and mirrors back down the
      // right. With s = 4, h is 5.2, the tip lies 4.68 below y and the notch 2.08 above it.
      p.moveTo(x, y + 0.9 * h)
          .cubicTo(x - 1.6 * h, y - 0.2 * h, x - 0.6 * h, y - 1.3 * h, x, y - 0.4 * h)
          .cubicTo(x + 0.6 * h, y - 1.3 * h, x + 1.6 * h, y - 0.2 * h, x, y + 0.9 * h)
          .close();
      canvas.drawPath(p, Paint{.color = Colors::white.withAlpha(alpha)});
    } else {
      // A four-pointed star: each edge runs from one tip to the next with the centre as control
      // point, which bends it inwards. With s = 4 the tips are 7.2 from the centre.
      const double r = 1.8 * s;
      Path p;
      p.moveTo(x, y - r)
          .quadTo(x, y, x + r, y)
          .quadTo(x, y, x, y + r)
          .quadTo(x, y, x - r, y)
          .quadTo(x, y, x, y - r)
          .close();
      canvas.drawPath(p, Paint{.color = Colors::white.withAlpha(alpha)});
    }
  }
}

// Apart from the canvas size the picture depends on the design and the thumbnail flag alone, so
// comparing these two is enough. A painter of another type makes the cast null and forces a
// repaint.
bool GiftDecorPainter::shouldRepaint(const CustomPainter& old) const {
  const auto* before = dynamic_cast<const GiftDecorPainter*>(&old);
  return !before || before->design_ != design_ || before->thumb_ != thumb_;
}

Widget MakeGiftCardView(GiftCardViewOptions options) {
  return widgetWithOptions<GiftCardView>(std::move(options));
}

}  // namespace quelvo
