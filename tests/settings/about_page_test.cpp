// The About page: its links in the interface language, the e-mail link, and the careful launcher
// with its alerts, on the fake launcher.
#include "pages/settings/about_page.h"

#include "services/my_api/endpoint_config.h"
#include "services/my_api/site_endpoint.h"
#include "settings_fixture.h"

namespace quelvo::testing {
namespace {

class AboutPageTest : public SettingsTest {
 protected:
  AboutPageTest() {
    EndpointConfig config = EndpointConfig::builtIn();
    config.site = {"https://www.quelvovpn.test", "https://mirror.quelvovpn.test"};
    EndpointConfig::setCurrentForTest(config);
  }
  ~AboutPageTest() override { EndpointConfig::resetForTest(); }
  void openAbout() {
    (void)MyNavigator::pushToRightRaw(*home, kAboutPageRoute, MakeAboutPage());
    settle();
  }
  // Taps and runs the loop until the launch the tap starts has come as far as `done`.
  void tapUntil(const char* key, const std::function<bool()>& done) {
    tester.tap(Key(key));
    ASSERT_TRUE(until(done)) << key;
  }
  fake::FakeUrlLauncher& urls() { return *platform.urls; }
};

TEST_F(AboutPageTest, SiteAndLegalLinksCarryThePrefixOfTheLanguage) {
  for (const auto& [locale, prefix] :
       std::vector<std::pair<std::string, std::string>>{{"zh", "/cn"}, {"en", ""}}) {
    urls().launched.clear();
    tester.setLocale(locale);
    openAbout();
    for (const char* key : {"about-official-website", "about-mirror-website",
                            "about-privacy-policy", "about-terms-of-use"}) {
      const size_t before = urls().launched.size();
      tapUntil(key, [&] { return urls().launched.size() > before; });
    }
    ASSERT_EQ(urls().launched.size(), 4u) << locale;
    EXPECT_EQ(urls().launched[0], "https://www.quelvovpn.test" + prefix);
    EXPECT_EQ(urls().launched[1], "https://mirror.quelvovpn.test" + prefix);
    EXPECT_EQ(urls().launched[2], SiteEndpoint::url(prefix + "/privacy-policy"));
    EXPECT_EQ(urls().launched[3], SiteEndpoint::url(prefix + "/terms-of-use"));
    EXPECT_EQ(urls().modes[2], UrlLaunchMode::externalApplication);
    tester.tap(Key("about-back"));
    settle();
  }
}

TEST_F(AboutPageTest, TheMailLinkCarriesTheTranslatedSubjectAndGreeting) {
  openAbout();
  tapUntil("about-support-email", [&] { return !urls().launched.empty(); });
  ASSERT_EQ(urls().launched.size(), 1u);
  EXPECT_EQ(urls().launched[0], "mailto:" + EndpointConfig::current().contacts.supportEmail +
                                    "?subject=Support&body=Hello%2C");
  EXPECT_EQ(urls().modes[0], UrlLaunchMode::platformDefault);
  EXPECT_EQ(aboutSupportMailto("a@b.cd"), "mailto:a@b.cd?subject=Support&body=Hello%2C");
}

TEST_F(AboutPageTest, TheLauncherFallsBackModeByModeAndSaysWhenNothingOpened) {
  struct Case {
    const char* name;
    bool canOpen;
    std::map<UrlLaunchMode, bool> answers;
    std::vector<UrlLaunchMode> tried;
    std::string alert;  // a line of the alert; empty: no alert
    std::optional<std::string> canLaunchError = std::nullopt;
  };
  using M = UrlLaunchMode;
  const std::vector<Case> cases = {
      {"cannot open", false, {}, {}, tr("url_launch_reason_cannot_handle")},
      {"external fails, default works",
       true,
       {{M::externalApplication, false}},
       {M::externalApplication, M::platformDefault},
       ""},
      {"all fail",
       true,
       {{M::externalApplication, false}, {M::platformDefault, false}, {M::inAppWebView, false}},
       {M::externalApplication, M::platformDefault, M::inAppWebView},
       tr("url_launch_reason_all_failed")},
      {"asking throws",
       true,
       {},
       {},
       tr("url_launch_reason", {{"reason", "no handler table"}}),
       "no handler table"},
  };
  openAbout();
  for (const Case& c : cases) {
    urls().launched.clear();
    urls().modes.clear();
    urls().canOpen = c.canOpen;
    urls().modeAnswers = c.answers;
    urls().canLaunchError = c.canLaunchError;
    platform.alerts->shown.clear();
    tapUntil("about-social-instagram", [&] {
      return urls().modes == c.tried &&
             platform.alerts->shown.size() == (c.alert.empty() ? 0u : 1u);
    });
    EXPECT_EQ(urls().modes, c.tried) << c.name;
    if (c.alert.empty()) {
      EXPECT_TRUE(platform.alerts->shown.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(platform.alerts->shown.size(), 1u) << c.name;
    EXPECT_EQ(platform.alerts->shown[0].title, tr("url_launch_error_title"));
    EXPECT_NE(platform.alerts->shown[0].message.find(c.alert), std::string::npos) << c.name;
    EXPECT_NE(
        platform.alerts->shown[0].message.find(EndpointConfig::current().contacts.profiles[1]),
        std::string::npos);
  }
}

TEST_F(AboutPageTest, LegalLinksThatCannotOpenDoNothingAndAFailedReviewPageSaysSo) {
  openAbout();
  urls().canOpen = false;
  for (const char* key : {"about-privacy-policy", "about-support-telegram"}) {
    const size_t asked = urls().asked.size();
    tapUntil(key, [&] { return urls().asked.size() > asked; });
  }
  drain();  // what cannot open must launch nothing, however long
  EXPECT_TRUE(urls().launched.empty());
  EXPECT_TRUE(platform.alerts->shown.empty());

  urls().canOpen = true;
  urls().answer = false;
  tapUntil("about-trustpilot-action", [&] {
    return !urls().launched.empty() &&
           snackBarMessage(tester) == tr("about_trustpilot_unavailable");
  });
  ASSERT_EQ(urls().launched.size(), 1u);
  EXPECT_EQ(urls().modes[0], UrlLaunchMode::externalApplication);
  EXPECT_EQ(snackBarMessage(tester), tr("about_trustpilot_unavailable"));
  EXPECT_TRUE(platform.alerts->shown.empty());
}

TEST(AboutVersion, TheLineShowsTheVersionLabelOrTheLabelAlone) {
  EXPECT_EQ(aboutVersionLine(std::string("1.4.0+210")), tr("version") + " 1.4.0 (210)");
  EXPECT_EQ(aboutVersionLine(std::string("1.4.0")), tr("version") + " 1.4.0");
  EXPECT_EQ(aboutVersionLine(std::nullopt), tr("version"));
  EXPECT_EQ(aboutVersionLine(std::string(" ")), tr("version"));
}

TEST(ContactLinks, TheEnvironmentReplacesThemByPositionAndAnEmptyItemKeepsOne) {
  const EndpointConfig builtIn = EndpointConfig::builtIn();
  ASSERT_EQ(builtIn.contacts.profiles.size(), 5u);
  const EndpointConfig c = EndpointConfig::fromEnvironment([](const char* name) {
    return std::string(name) == "QUELVO_CONTACT_LINKS"
               ? std::optional<std::string>(
                     "https://review.test, ,help@quelvovpn.test,,https://ig.test")
               : std::nullopt;
  });
  EXPECT_EQ(c.contacts.reviewPage, "https://review.test");
  EXPECT_EQ(c.contacts.supportBot, builtIn.contacts.supportBot);
  EXPECT_EQ(c.contacts.supportEmail, "help@quelvovpn.test");
  EXPECT_EQ(c.contacts.profiles[0], builtIn.contacts.profiles[0]);
  EXPECT_EQ(c.contacts.profiles[1], "https://ig.test");
  EXPECT_EQ(c.contacts.profiles[4], builtIn.contacts.profiles[4]);
}

}  // namespace
}  // namespace quelvo::testing
