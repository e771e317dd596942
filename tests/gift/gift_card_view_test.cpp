// The greeting card: texts in the card's own language (a fixture folder), right to left for
// Arabic and Urdu, the fallbacks, codes that name no interface language, a late answer for a
// language no longer shown, the decoration's fixed pattern and the floating logo.
#include "features/gift/gift_card_view.h"

#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "quelvo_build_paths.h"
#include "support/temp_dir.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/canvas.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

// The gift card is mounted in a widget tester and read back through its keys: texts, direction,
// sizes and the logo's transform. Card texts come from GiftCardStrings, a process-wide store that
// the fixture points at a temporary folder and resets before and after each test; one test
// replaces its file reader with reads that the test completes by hand. `show` mounts a card or
// updates the one already there, so successive calls also exercise a change of language or
// animation. The decoration is painted straight onto recording canvases, without a widget.
class GiftCardViewTest : public ::testing::Test {
 protected:
  GiftCardViewTest() {
    GiftCardStrings::resetForTest();
    // Arabic has a form for two that carries no count; Urdu below has none, and no badge text
    // either. No folder for "de" is written, which the fallback test relies on.
    dir.write("ar/gifts.json", R"({"oskel_duration.month.two": "شهران",
                                   "oskel_duration.month.other": "{count} أشهر",
                                   "gift_card_badge": "هدية"})");
    dir.write("ur/gifts.json", R"({"oskel_duration.month.one": "{count} مہینہ",
                                   "oskel_duration.month.other": "{count} مہینے"})");
    GiftCardStrings::setRoot(dir.str());
    tester.setSize({500, 900});
  }
  ~GiftCardViewTest() override {
    // The card leaves the tree before the shared texts are reset and the folder is removed.
    tester.pumpWidget(SizedBox(0, 0));
    GiftCardStrings::resetForTest();
  }
  void show(GiftCardViewOptions o) {
    tester.pumpWidget(Align({.alignment = Alignment::topCenter(),
                             .child = SizedBox({.width = 340.0, .child = MakeGiftCardView(o)})}));
    // The texts arrive through a Task, so the card may need frames after its first one to show
    // them.
    tester.pump();
    tester.pump();
  }
  std::string term() { return tester.textOf(Key("gift-card-term")); }
  // Left to right the icon stands flush with the badge's left edge, so the two are equal; right to
  // left the text comes first and pushes the icon to the right.
  bool rtl() {
    return tester.rectOf(Key("gift-card-badge-icon")).left() >
           tester.rectOf(Key("gift-card-badge")).left();
  }

  // Declared before `tester`, so the folder still exists while the widgets are torn down.
  TempDir dir;
  WidgetTester tester;
};

TEST_F(GiftCardViewTest, TheCardLanguageDecidesTextsDirectionAndPluralForms) {
  show({.termMonths = 2, .lang = "ar", .recipientName = "  ", .message = " "});
  EXPECT_EQ(term(), "شهران") << "the two form of Arabic";
  EXPECT_EQ(tester.textOf(Key("gift-card-badge")), "هدية");
  EXPECT_TRUE(rtl());
  EXPECT_FALSE(tester.exists(Key("gift-card-for"))) << "blank names hide their lines";
  EXPECT_FALSE(tester.exists(Key("gift-card-message")));

  show({.termMonths = 2, .lang = "ur"});
  EXPECT_EQ(term(), "2 مہینے") << "no two form outside Arabic";
  EXPECT_TRUE(rtl());

  // Only the card's own texts fall back to the interface language; the term does not, it stays a
  // bare number. With both `preview` and `unpaid` set, the preview note is the one shown.
  show({.termMonths = 3, .lang = "de", .senderName = "Ann", .preview = true, .unpaid = true});
  EXPECT_EQ(term(), "3") << "no folder: the bare number";
  EXPECT_EQ(tester.textOf(Key("gift-card-badge")), tr("gift_card_badge"));
  EXPECT_EQ(tester.textOf(Key("gift-card-from")), tr("gift_card_from", {{"name", "Ann"}}));
  EXPECT_EQ(tester.textOf(Key("gift-card-note")), tr("gift_card_preview_note"));
  EXPECT_FALSE(rtl());
}

TEST_F(GiftCardViewTest, ARussianGiftReadsTheShippedRussianTextsUnderAnEnglishInterface) {
  GiftCardStrings::setRoot(QUELVO_SOURCE_DIR "/assets/i18n");
  Translations::setLocale(LocaleTag::parse("en_US"));
  show({.termMonths = 3, .lang = "ru", .senderName = "Аня"});
  // Three takes the Russian form for few, which neither the English rules nor an "other" form
  // would give.
  EXPECT_EQ(term(), "3 месяца");
  EXPECT_EQ(tester.textOf(Key("gift-card-badge")), "ПОДАРОК");
  EXPECT_EQ(tester.textOf(Key("gift-card-from")), "От: Аня");
  EXPECT_EQ(tr("gift_card_badge"), "GIFT") << "the interface stays English";
  // The locale is process-wide and the fixture's destructor does not touch it, so the test has to
  // put it back.
  Translations::resetForTest();
}

// Stands in for the file reader: it records the folder asked for and leaves the read open until
// the test completes its Completer. The members are static because the reader is handed over as a
// plain function.
struct GiftCardReads {
  static inline std::vector<std::string> folders;
  static inline std::vector<Completer<std::optional<GiftCardStrings::Strings>>>* pending;
  static Task<std::optional<GiftCardStrings::Strings>> read(std::string folder) {
    folders.push_back(folder);
    pending->emplace_back();
    return pending->back().future();
  }
};

TEST_F(GiftCardViewTest, OnlyInterfaceLanguagesAreReadAndALateAnswerIsDropped) {
  std::vector<Completer<std::optional<GiftCardStrings::Strings>>> answers;
  // Room for eight keeps the Completers from being moved when a later read appends one.
  answers.reserve(8);
  GiftCardReads::pending = &answers;
  GiftCardReads::folders.clear();
  GiftCardStrings::setReader(&GiftCardReads::read);

  show({.termMonths = 3, .lang = "../en"});
  EXPECT_TRUE(GiftCardReads::folders.empty()) << "a path from the backend reads nothing";
  EXPECT_EQ(term(), "3");

  show({.termMonths = 3, .lang = "en"});
  ASSERT_EQ(answers.size(), 1u);
  answers[0].complete(GiftCardStrings::Strings{{"oskel_duration.month.other", "{count} mo"}});
  tester.pump();
  EXPECT_EQ(term(), "3 mo");

  show({.termMonths = 3, .lang = "de"});
  ASSERT_EQ(answers.size(), 2u);
  show({.termMonths = 3, .lang = "en"});  // cached: no second read
  EXPECT_EQ(answers.size(), 2u);
  // The read for "de" ends while "en" is on show, so applying it would put "3 Monate" on the wrong
  // card.
  answers[1].complete(GiftCardStrings::Strings{{"oskel_duration.month.other", "{count} Monate"}});
  tester.pump();
  EXPECT_EQ(term(), "3 mo") << "the late answer for de is dropped";

  show({.termMonths = 3, .lang = "zh"});
  ASSERT_EQ(answers.size(), 3u);
  answers[2].complete(std::nullopt);
  tester.pump();
  // Switching to "en" and back makes the card ask for "zh" anew; the read count going from 3 to 4
  // shows that the failure was not kept.
  show({.termMonths = 3, .lang = "en"});
  show({.termMonths = 3, .lang = "zh"});
  EXPECT_EQ(answers.size(), 4u) << "a failed read is not cached";
  // The last open read is answered too, so none is pending when the vector goes.
  answers[3].complete(std::nullopt);
  tester.pump();
}

TEST_F(GiftCardViewTest, TheDecorationIsAFixedPatternPerDesign) {
  // "Party" is not "party": names are matched by case, and an unknown one falls back to jelly.
  for (const std::string design : {"jelly", "party", "winter", "heart", "Party"}) {
    RecordingCanvas first, second, thumb;
    GiftDecorPainter(design, false).paint(first, {340, 480});
    GiftDecorPainter(design, false).paint(second, {340, 480});
    GiftDecorPainter(design, true).paint(thumb, {56, 56});
    EXPECT_EQ(first.count(RecordingCall::Op::drawPath), 26u) << design;
    EXPECT_EQ(thumb.count(RecordingCall::Op::drawPath), 10u) << design;
    // Asserted because the loop below indexes both recordings by the same position.
    ASSERT_EQ(first.calls().size(), second.calls().size());
    for (size_t i = 0; i < first.calls().size(); ++i) {
      EXPECT_EQ(first.calls()[i].path, second.calls()[i].path) << design << " " << i;
    }
    // Every item keeps to the outer fifth of the left or right edge.
    for (const auto& c : first.calls()) {
      if (c.op != RecordingCall::Op::drawPath || design == "party") continue;
      const double mid = c.path.bounds().center().x;
      // On a width of 340 the outer fifths end at 68 and 272; with 12 of slack a centre must lie
      // at or below 80 or at or above 260.
      EXPECT_TRUE(mid <= 0.2 * 340 + 12 || mid >= 0.8 * 340 - 12) << design << " " << mid;
    }
  }
  RecordingCanvas jelly, capital;
  GiftDecorPainter("jelly", false).paint(jelly, {340, 480});
  GiftDecorPainter("Party", false).paint(capital, {340, 480});
  // Jelly's sparkles are drawn without saving the canvas, so a count of zero tells them from the
  // shapes of "party".
  EXPECT_EQ(capital.count(RecordingCall::Op::save), 0u) << "Party draws the sparkles of jelly";
  EXPECT_FALSE(GiftDecorPainter("party", false).shouldRepaint(GiftDecorPainter("party", false)));
  EXPECT_TRUE(GiftDecorPainter("party", false).shouldRepaint(GiftDecorPainter("party", true)));
  EXPECT_TRUE(GiftDecorPainter("party", false).shouldRepaint(GiftDecorPainter("heart", false)));
}

TEST_F(GiftCardViewTest, TheLogoFloatsAndFreezesWhereItStands) {
  auto logo = [&] {
    const auto& w =
        static_cast<const TransformWidget&>(*tester.find(Key("gift-card-logo"))->widget());
    return std::pair{w.o.rotation, w.o.translate.y};
  };
  show({.termMonths = 1, .lang = "en", .animate = true});
  const auto start = logo();
  // The rotation starts inside its swing, at about 0.043 radians, while the height starts at zero.
  EXPECT_NEAR(start.first, 0.06 * std::sin(0.8), 1e-9);
  EXPECT_NEAR(start.second, 0, 1e-9);
  tester.pump(Duration(1050));  // a quarter turn: the logo has risen by 0.05 * 128
  const auto quarter = logo();
  EXPECT_NEAR(quarter.second, -6.4, 0.2);
  show({.termMonths = 1, .lang = "en", .animate = false});
  const auto frozen = logo();
  tester.pump(Duration(1000));
  EXPECT_EQ(logo(), frozen) << "off: stands where it is";
  show({.termMonths = 1, .lang = "en", .animate = true});
  tester.pump(Duration(100));
  EXPECT_NE(logo(), frozen);
  // A quarter turn of 1050 ms makes a full one 4200 ms, so 100 ms moves a swing of 6.4 by less
  // than 1.0. A restart would be near 0 instead of near -6.4.
  EXPECT_NEAR(logo().second, frozen.second, 1.0) << "resumes from there, not from the start";
}

TEST_F(GiftCardViewTest, TheMessageBoxSpansTheCardUnderTheProductLogo) {
  show({.termMonths = 3, .lang = "en", .message = "Hi"});
  // The 44 is what the card keeps free left and right together, so the box width does not depend
  // on the text.
  EXPECT_DOUBLE_EQ(tester.rectOf(Key("gift-card-message")).width,
                   tester.rectOf(Key("gift-card")).width - 44)
      << "a short message still gets the full-width box";
  for (const auto& image : tester.findAll(byType<ImageWidget>()))
    EXPECT_EQ(static_cast<const ImageWidget&>(*image->widget()).o.asset, kGiftLogoAsset);
  EXPECT_EQ(std::string(kGiftLogoAsset), "images/logos/tarnel_logo.png");
}

}  // namespace
}  // namespace quelvo::testing
