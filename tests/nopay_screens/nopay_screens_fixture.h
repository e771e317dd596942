#pragma once
// A page under a root navigator inside a snack-bar host, on the fake clock, with the fake trial
// engine installed as the current one and the fake platform's launcher.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "features/nopay/home/nopay_engine.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {

class NopayScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    Nopay::resetForTest();
    Nopay::setEngine(engine);
    mount(true);
  }
  void TearDown() override {
    Nopay::resetForTest();
    Translations::setLocale(LocaleTag::parse("en_US"));
  }

  // The page, with or without a snack-bar host around the navigator.
  void mount(bool withHost) {
    page = nullptr;
    NavigatorOptions o;
    o.root = true;
    o.routes["/"] = [this](BuildContext&, const RouteSettings&) {
      return Builder([this](BuildContext& c) {
        page = &c;
        return SizedBox(0, 0);
      });
    };
    Widget nav = Navigator(std::move(o));
    tester.pumpWidget(withHost ? SnackBarHost(std::move(nav), true) : std::move(nav));
    tester.pump();
    ASSERT_NE(page, nullptr);
  }

  void settle() {
    tester.pumpAndSettle();
    drainMicrotasks();
    tester.pump();
  }

  // The recorded events of one name, in order.
  std::vector<NopayJson> events(const std::string& name) const {
    std::vector<NopayJson> out;
    for (const auto& e : engine->recorded.events)
      if (e.name == name) out.push_back(e.props);
    return out;
  }
  std::vector<std::string> names() const { return engine->recorded.names(); }

  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  fake::FakePlatform platform;
  std::shared_ptr<FakeNopayEngine> engine = std::make_shared<FakeNopayEngine>();
  BuildContext* page = nullptr;
};

}  // namespace quelvo::testing
