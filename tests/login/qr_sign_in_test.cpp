// Sign-in by QR code on the fake clock against the fake backend: the QR page and the TV block
// renew their link at its expiry, start one link when an "expired" answer and the expiry meet,
// stop on a denial until a new code is asked for, and leaving cancels the attempt. The TV login
// page renews the block's stale link after its own Google sign-in ended without a session.
#include <glib.h>

#include <set>

#include "auth_pages_fixture.h"
#include "pages/login_page.h"
#include "pages/login_qr_page.h"
#include "services/startup/client_identity.h"
#include "support/sanitizer_build.h"
#include "widgets/auth/login_approval_widgets.h"
#include "widgets/auth/qr_code_view.h"
#include "widgets/custom_paint.h"
#include "widgets/tv/tv_qr_sign_in.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;

class QrSignInTest : public AuthPagesTest {
 protected:
  QrSignInTest() {
    backend->on("POST", "/device-link/start", [this](const FakeRequest&) {
      ++starts;
      const std::string n = std::to_string(starts);
      nlohmann::json data = {{"link_id", "L" + n},
                             {"user_code", "CODE-" + n},
                             {"verify_url", "https://quelvovpn.test/link?code=CODE-" + n}};
      data.update(startExtra);
      return FakeResponse::success(data);
    });
    backend->on("POST", "/device-link/poll", FakeResponse::success({{"status", "pending"}}));
  }
  void openQrPage() {
    open(kLoginQrRoute, MakeLoginQrPage());
    ASSERT_TRUE(until([&] { return tester.exists(Key("tv-qr-user-code")); }));
  }
  void openTvBlock() {
    open("TV block",
         Center(MakeTvQrSignIn([this] { ++signedIn; }, "Linux - tv", QrSignInLayout::tv)));
    ASSERT_TRUE(until([&] { return tester.exists(Key("tv-qr-user-code")); }));
  }
  std::string shownUrl() {
    Element* e = tester.find(Key("tv-qr-code"));
    if (e == nullptr) return "";
    const auto* paint = e->widget().as<CustomPaintWidget>();
    const auto* painter = dynamic_cast<const QrCodePainter*>(paint->o.painter.get());
    return painter ? painter->data() : "";
  }
  size_t polls() { return backend->requests("/device-link/poll").size(); }
  std::vector<std::string> secrets() {
    std::vector<std::string> out;
    for (const auto& r : backend->requests("/device-link/start"))
      out.push_back(bodyOf(r)["device_secret"]);
    return out;
  }

  int starts = 0;
  int signedIn = 0;
  nlohmann::json startExtra = nlohmann::json::object();
};

TEST_F(QrSignInTest, ALinkIsRenewedAtItsExpiryInBothLayouts) {
  // Ten minutes of fake frames with a spinner on screen: past the time limit under the sanitizer.
  if (testing::kUnderAddressSanitizer)
    GTEST_SKIP() << "ten minutes of fake frames: walked in the ci tree (tests/ci_walks.txt)";
  for (bool tv : {false, true}) {
    SCOPED_TRACE(tv ? "tv" : "page");
    starts = 0;
    tv ? openTvBlock() : openQrPage();
    EXPECT_EQ(tester.textOf(Key("tv-qr-user-code")), "CODE-1");
    EXPECT_EQ(shownUrl(), "https://quelvovpn.test/link?code=CODE-1");
    EXPECT_EQ(tester.exists(Key("qr-sign-in-countdown")), !tv);
    if (!tv) {
      EXPECT_EQ(tester.textOf(Key("qr-sign-in-countdown")),
                tr("login_qr_expires_in", {{"time", "5:00"}}));
    }
    // Five minutes of fake time a second at a time, the loop served in between: the link's
    // polls are real requests, and a slow build would starve them past their real time-out.
    for (int second = 0; second < 299; ++second) {
      tester.pump(Duration(1000));
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    }
    if (!tv) {
      EXPECT_EQ(tester.textOf(Key("qr-sign-in-countdown")),
                tr("login_qr_expires_in", {{"time", "0:01"}}));
    }
    EXPECT_EQ(tester.textOf(Key("tv-qr-user-code")), "CODE-1");
    tester.pump(Duration(1000));
    ASSERT_TRUE(until([&] {
      return tester.exists(Key("tv-qr-user-code")) &&
             tester.textOf(Key("tv-qr-user-code")) == "CODE-2";
    }));
    EXPECT_EQ(shownUrl(), "https://quelvovpn.test/link?code=CODE-2");
    const auto s = secrets();
    ASSERT_GE(s.size(), 2u);
    EXPECT_NE(s[s.size() - 1], s[s.size() - 2]);
    navigator().popUntilFirst();
    settle();
  }
}

TEST_F(QrSignInTest, AnExpiredAnswerAndTheExpiryTimerStartOneLink) {
  startExtra = {{"expires_in", 10}, {"interval", 8}};
  backend->on("POST", "/device-link/poll",
              FakeResponse::success({{"status", "expired"}}).after(300ms));
  openQrPage();
  tester.pump(Duration(8000));
  ASSERT_TRUE(until([&] { return polls() == 1; }));
  tester.pump(Duration(2000));  // the expiry timer, while the "expired" answer is on its way
  ASSERT_TRUE(until([&] { return starts == 2 && tester.exists(Key("tv-qr-user-code")); }));
  drain();  // the late answer belongs to a stale attempt
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(tester.textOf(Key("tv-qr-user-code")), "CODE-2");
}

TEST_F(QrSignInTest, ADenialStopsEverythingUntilANewCodeIsAskedFor) {
  backend->on("POST", "/device-link/poll", FakeResponse::success({{"status", "denied"}}));
  openTvBlock();
  tester.pump(Duration(2000));
  ASSERT_TRUE(until([&] { return tester.exists(Key("tv-qr-retry")); }));
  EXPECT_TRUE(shows("tv_qr_denied"));
  tester.pump();
  const FocusNode* focused = tester.view().focus().primary();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->element(), tester.find(Key("tv-qr-retry")));  // for TV remotes
  tester.pump(Duration(400000));
  drain();  // a denial must start and poll nothing more, however long we wait
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(polls(), 1u);

  backend->on("POST", "/device-link/poll", FakeResponse::success({{"status", "pending"}}));
  tester.tap(Key("tv-qr-retry"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("tv-qr-user-code")); }));
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(tester.textOf(Key("tv-qr-user-code")), "CODE-2");
}

TEST_F(QrSignInTest, AFailedStartOffersANewCode) {
  backend->on("POST", "/device-link/start",
              FakeResponse::success({{"link_id", "L1"}, {"user_code", "C"}}));  // no address
  open(kLoginQrRoute, MakeLoginQrPage());
  ASSERT_TRUE(until([&] { return tester.exists(Key("tv-qr-retry")); }));
  EXPECT_TRUE(shows("tv_qr_failed"));
  EXPECT_EQ(polls(), 0u);
}

TEST_F(QrSignInTest, LeavingTheQrPageCancelsTheAttempt) {
  backend->on(
      "POST", "/device-link/poll",
      FakeResponse::success(
          {{"status", "approved"}, {"access_token", token("acc-1", "s1")}, {"refresh_token", "R1"}})
          .after(300ms));
  openQrPage();
  tester.pump(Duration(2000));
  ASSERT_TRUE(until([&] { return polls() == 1; }));
  tester.tap(Key(kApprovalBackKey));
  settle();
  EXPECT_EQ(depth(), 1u);
  drain();  // a late approval must sign nothing in, however long we wait
  EXPECT_FALSE(MyAPI::auth());
  const std::any result = results.back().get();
  ASSERT_TRUE(std::any_cast<bool>(&result));
  EXPECT_FALSE(std::any_cast<bool>(result));
}

TEST_F(QrSignInTest, AnApprovalClosesTheQrPageWithTrue) {
  backend->on("POST", "/device-link/poll",
              FakeResponse::success({{"status", "approved"},
                                     {"access_token", token("acc-1", "s1")},
                                     {"refresh_token", "R1"}}));
  openQrPage();
  tester.pump(Duration(2000));
  ASSERT_TRUE(until([&] { return results.back().done(); }));
  const std::any result = results.back().get();
  ASSERT_TRUE(std::any_cast<bool>(&result));
  EXPECT_TRUE(std::any_cast<bool>(result));
  EXPECT_TRUE(MyAPI::auth());
}

TEST_F(QrSignInTest, AnIntervalOfZeroPollsOnceASecond) {
  startExtra = {{"interval", 0}};
  openQrPage();
  for (size_t n = 1; n <= 3; ++n) {
    tester.pump(Duration(1000));
    ASSERT_TRUE(until([&] { return polls() == n; })) << polls();
    drain();  // its answer, so that the next tick is not skipped as one in flight
  }
}

TEST_F(QrSignInTest, ThePainterDrawsTheQrCodeOfTheCurrentAddress) {
  openQrPage();
  const std::string url = "https://quelvovpn.test/link?code=CODE-1";
  const Path expected = QrCodePainter::modulesPath(encodeQr(url), {200, 200});
  ASSERT_FALSE(expected.empty());
  const QrMatrix other = encodeQr("https://quelvovpn.test/link?code=CODE-2");
  const auto calls = tester.paint().calls();
  bool found = false, stale = false;
  for (const auto& c : calls) {
    if (c.op != RecordingCanvas::Call::Op::drawPath) continue;
    found = found || c.path == expected;
    stale = stale || c.path == QrCodePainter::modulesPath(other, {200, 200});
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(stale);
  // Error correction M and a four-module quiet zone: the matrix is version 3 (29 modules) here,
  // laid out in 200 / 37 = 5 px modules.
  const QrMatrix m = encodeQr(url);
  EXPECT_EQ(m.width, 29);
  EXPECT_EQ(expected.bounds().x, std::floor((200 - 5 * 37) / 2.0) + 5 * 4);
}

TEST(QrCodePainterTest, RedrawsWhenTheTextOrTheCodesFormChanges) {
  const std::string url = "https://quelvovpn.test/link?code=CODE-1";
  const QrCodePainter standard(url);
  EXPECT_FALSE(QrCodePainter(url).shouldRepaint(standard));
  EXPECT_TRUE(QrCodePainter("https://quelvovpn.test/link?code=CODE-2").shouldRepaint(standard));
  EXPECT_TRUE(QrCodePainter(url, QrErrorLevel::l).shouldRepaint(standard));
  EXPECT_TRUE(QrCodePainter(url, QrErrorLevel::m, 0).shouldRepaint(standard));
  EXPECT_FALSE(
      QrCodePainter(url, QrErrorLevel::l, 0).shouldRepaint(QrCodePainter(url, QrErrorLevel::l, 0)));
}

TEST_F(QrSignInTest, TvLoginRenewsTheBlocksLinkAfterItsOwnSignInEndedWithoutASession) {
  tester.setTvMode(true);
  platform.urls->answer = false;  // the browser does not open: Google ends without a session
  open(kLoginPageRoute, MakeLoginPage());
  ASSERT_TRUE(until([&] { return tester.exists(Key("tv-qr-user-code")); }));
  EXPECT_TRUE(tester.exists(Key("tv-qr-sign-in")));
  EXPECT_EQ(bodyOf(backend->requests("/device-link/start").at(0))["device_name"], "Android TV");
  tester.tap(Key("login-google-button"));
  ASSERT_TRUE(until([&] { return !platform.urls->launched.empty() && starts == 2; }));
  ASSERT_TRUE(until([&] {
    return tester.exists(Key("tv-qr-user-code")) &&
           tester.textOf(Key("tv-qr-user-code")) == "CODE-2";
  }));
  tester.pump(Duration(2000));
  ASSERT_TRUE(until([&] { return polls() >= 1; }));
  EXPECT_EQ(bodyOf(backend->requests("/device-link/poll").back())["link_id"], "L2");

  // A refused e-mail sign-in leaves a fresh code too.
  backend->on("POST", "/sign-in", FakeResponse::refusal(401, "nope"));
  tester.enterText(Key("login-email"), "user@quelvovpn.test");
  tester.enterText(Key("login-password"), "secret1");
  tester.tap(Key("login-button"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("login-error")) && starts == 3; }));
  ASSERT_TRUE(until([&] {
    return tester.exists(Key("tv-qr-user-code")) &&
           tester.textOf(Key("tv-qr-user-code")) == "CODE-3";
  }));
}

}  // namespace
}  // namespace quelvo::testing
