#pragma once
// Screen tests in the interface languages: the navigator under the program's translation scope,
// the language switched as the language page switches it, and a check that a control lands
// mirrored once the language runs right to left.
#include <cmath>
#include <string>

#include "localization/app_languages.h"
#include "localization/translations.h"
#include "services/locale_change.h"
#include "support/screen_shots.h"
#include "widgets/translation_scope.h"

namespace quelvo::testing {

// The languages each translated screen is shot in besides English; Arabic and Urdu run right to
// left.
inline constexpr const char* kShotLanguages[] = {"ru", "de", "zh", "ar", "ur"};

class LanguageScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    Translations::resetForTest();
    ScreenTest::SetUp();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    Translations::resetForTest();
  }
  Widget around(Widget navigator) override {
    return TranslationScope({.child = std::move(navigator)});
  }
  // Switches the interface language and lets every view rebuild in it.
  void useLanguage(const std::string& code) {
    spawn(changeInterfaceLanguage(code), "test language");
    settleUntil([&] { return Translations::language() == code; });
  }
  Rect rectOf(const std::string& key) const {
    Element* e = driver->find(key);
    return e ? e->globalRect() : Rect{};
  }
  // The control `key` now stands where the left-to-right one (ltr) stood, mirrored in the window:
  // on the other half, with its start or its end edge (a control whose text changed with the
  // language keeps only one of them) where the other one was.
  void expectMirrored(const std::string& key, Rect ltr) const {
    const Rect now = rectOf(key);
    ASSERT_GT(now.width, 0) << key << " is not shown";
    const double width = host->view().media().size.width;
    const bool startEdge = std::abs(now.right() - (width - ltr.x)) <= 1.5;
    const bool endEdge = std::abs(now.x - (width - ltr.right())) <= 1.5;
    EXPECT_TRUE(startEdge || endEdge) << key << " at " << now.x << "+" << now.width
                                      << " (left to right at " << ltr.x << "+" << ltr.width << ")";
    EXPECT_LT((now.center().x - width / 2) * (ltr.center().x - width / 2), 0)
        << key << " stays on its side";
  }
};

}  // namespace quelvo::testing
