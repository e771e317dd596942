// The custom preset page as the location split page opens it: a new preset becomes a preset and
// an unchosen rule, invalid input stays as form errors, chips add their targets once, an edit
// keeps its id and the delete action removes the preset.
#include "pages/settings/custom_preset_page.h"

#include <gtest/gtest.h>

#include "localization/translations.h"
#include "location_split/location_split_fixture.h"
#include "location_split_save/fake_split_engine.h"

namespace quelvo::testing {
namespace {

// Opens the page through the location split page, so a save or delete can be checked in the
// configuration that the editor holds.
class CustomPresetPageTest : public LocationSplitTest {
 protected:
  void SetUp() override {
    LocationSplitTest::SetUp();
    engine.install();
  }
  // Looks the state up on every call. The page is closed and reopened within some tests, so a
  // reference kept from an earlier opening must not be used afterwards.
  CustomPresetPageState& page() {
    return tester->stateOf<CustomPresetPageState>(byType<CustomPresetPage>());
  }
  // Enters text through the field with this key, replacing what was there, and pumps so the page
  // has handled it before the next step.
  void type(const std::string& key, const std::string& text) {
    tester->enterText(byKey(Key(key)), text);
    pump();
  }
  FakeSplitEngine engine;
};

TEST_F(CustomPresetPageTest, ANewPresetIsCheckedOnSaveAndAddedWithAnUnchosenRule) {
  auto& s = open(argsWith({}, {makeService({.id = "11"})}));
  tapKey("location-split-custom");
  ASSERT_TRUE(shown("custom-preset-page"));
  EXPECT_FALSE(shown("custom-preset-delete-button"));
  EXPECT_TRUE(tester->exists(byText(tr("location_split_custom"))));

  tapKey("custom-preset-save");
  EXPECT_EQ(page().nameError, tr("location_split_required"));
  EXPECT_EQ(page().targetsError, tr("location_split_invalid"));

  // The name consists of plain spaces around a no-break space, so trimming has to treat U+00A0 as
  // blank too.
  type("custom-preset-name", " \u00a0 ");
  // The trailing dot and the host bits of the address are accepted. The path in x.com/PATH is not,
  // and the error quotes that entry in lower case.
  type("custom-preset-targets", "Example.COM.\nx.com/PATH, 203.0.113.77/24");
  tapKey("custom-preset-save");
  EXPECT_EQ(page().nameError, tr("location_split_required"));
  EXPECT_EQ(page().targetsError, trArgs("location_split_invalid_line", {"x.com/path"}));
  EXPECT_TRUE(shown("custom-preset-page"));  // stays open with the text as typed
  EXPECT_EQ(page().targetsController().text(), "Example.COM.\nx.com/PATH, 203.0.113.77/24");

  type("custom-preset-name", "  Work  ");
  type("custom-preset-targets", "Example.COM. *.example.com 203.0.113.77/24 [2001:DB8::1]");
  auto micros = [this] {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock.wallNow().time_since_epoch())
        .count();
  };
  // The new id is made from the clock in microseconds, so readings before and after the save give
  // the range it has to fall into.
  const int64_t before = micros();
  tapKey("custom-preset-save");
  const int64_t after = micros();
  EXPECT_FALSE(shown("custom-preset-page"));
  ASSERT_EQ(s.c->presets.size(), 1u);
  const TrafficPreset& p = s.c->presets[0];
  EXPECT_EQ(p.name, "Work");
  EXPECT_EQ(p.networks, (std::vector<std::string>{"203.0.113.0/24", "2001:db8::1/128"}));
  EXPECT_EQ(p.domains, (std::vector<std::string>{"example.com"}));
  ASSERT_EQ(p.id.rfind("custom:", 0), 0u);
  // Skips the seven characters of "custom:", which the assertion above has confirmed, so that the
  // rest can be read as a number.
  const int64_t made = std::stoll(p.id.substr(7));
  EXPECT_GE(made, before);
  EXPECT_LE(made, after);
  EXPECT_EQ(s.c->rules, (std::vector<TrafficRule>{{p.id, ""}}));
}

TEST_F(CustomPresetPageTest, TheTargetLimitIsFourThousandNinetySixEntries) {
  open(argsWith({}, {makeService({.id = "11"})}));
  tapKey("location-split-custom");
  std::string text;
  // All 4096 names differ, from h0 to h4095, so merging duplicates can't bring the count below the
  // limit.
  for (int i = 0; i < 4096; ++i) text += "h" + std::to_string(i) + ".example.com\n";
  // Sets the text on the controllers and calls the save directly instead of typing thousands of
  // entries through the field.
  page().nameController().setText("Many");
  page().targetsController().setText(text);
  page()._save();
  pump();
  ASSERT_FALSE(shown("custom-preset-page"));

  tapKey("location-split-custom");
  page().nameController().setText("Too many");
  // The text already ends in a line break, so this name is an entry of its own, number 4097.
  page().targetsController().setText(text + "one.more.com");
  page()._save();
  pump();
  EXPECT_EQ(page().targetsError, tr("location_split_invalid"));
}

TEST_F(CustomPresetPageTest, AChipTwiceAddsItsTargetsOnceAndKeepsATypedName) {
  open(argsWith({}, {makeService({.id = "11"})}));
  tapKey("location-split-custom");
  // Ozon.ru is typed in mixed case to see that the chip's result holds it once, as ozon.ru.
  type("custom-preset-targets", "Ozon.ru mine.com");
  tapKey("custom-preset-chip-ozon");
  EXPECT_EQ(page().nameController().text(), tr("split_tunnel_preset_ozon_name"));
  tapKey("custom-preset-chip-ozon");
  // The first tap rewrites the field with one target per line, typed ones first, and the second
  // adds nothing.
  EXPECT_EQ(page().targetsController().text(), "ozon.ru\nmine.com\nozone.ru\nozonusercontent.com");
  type("custom-preset-name", "Shops");
  tapKey("custom-preset-chip-gosuslugi");
  // The first chip filled an empty name; a name that is already there is not replaced by a later
  // chip.
  EXPECT_EQ(page().nameController().text(), "Shops");
  EXPECT_TRUE(shown("custom-preset-chip-blocked_media_ai_vpn"));  // the one-click table too
}

TEST_F(CustomPresetPageTest, AnEditKeepsItsIdAndTheDeleteActionRemovesThePreset) {
  LocationSplitConfig c;
  c.presets = {
      {.id = "custom:5", .name = "Mine", .networks = {"10.0.0.0/8"}, .domains = {"a.com"}}};
  c.rules = {{"custom:5", "direct"}};
  auto& s = open(argsWith(c, {makeService({.id = "11"})}));
  tapKey("edit-custom:5");
  EXPECT_TRUE(tester->exists(byText(tr("location_split_edit_custom"))));
  // The page fills the field with networks first and domains after them, one per line.
  EXPECT_EQ(page().targetsController().text(), "10.0.0.0/8\na.com");
  type("custom-preset-targets", "b.com");
  tapKey("custom-preset-save");
  ASSERT_EQ(s.c->presets.size(), 1u);
  EXPECT_EQ(s.c->presets[0].id, "custom:5");
  EXPECT_EQ(s.c->presets[0].domains, (std::vector<std::string>{"b.com"}));
  // Saving an edit replaces the preset under its old id, so the existing rule still applies and no
  // second one is added.
  EXPECT_EQ(s.c->rules.size(), 1u);

  tapKey("edit-custom:5");
  tapKey("custom-preset-delete-button");
  EXPECT_FALSE(shown("custom-preset-page"));
  EXPECT_TRUE(s.c->presets.empty());
  // The rule goes together with its preset; otherwise it would point at an id that no longer
  // exists.
  EXPECT_TRUE(s.c->rules.empty());
}

}  // namespace
}  // namespace quelvo::testing
