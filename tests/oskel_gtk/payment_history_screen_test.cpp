// The payment history page in a 400 x 720 window over the fake backend: saves
// payment_history.png (three payments) and payment_history_empty.png.
#include <gtest/gtest.h>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "pages/payment_history/oskel_transactions_page.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

// Serves the payment history page from a fake backend and saves a picture of it in two states. The
// endpoint hook asks backend for its base on each call, so backend has to be alive while a page
// can send requests; the token and the raised revision put an account in place before a page
// opens. The test scripts the list, opens the page, waits for the last row and takes the shot,
// then does the same with an empty list.
class PaymentHistoryScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The base may have skipped the test; then no backend is started.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = "C-1"}));
    MyAPI::_raiseAccountRevision();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    backend.reset();
    MyAPI::resetForTest();
  }
  void shot(const char* name) {
    expectReadable(name);
    cairo_surface_t* s = snapshot(name);
    save(s, name);
    cairo_surface_destroy(s);
  }
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(PaymentHistoryScreens, ThreePaymentsAndNone) {
  if (!host) return;
  const auto row = [](const char* id, const char* amount, const char* type, const char* date,
                      const char* status) {
    return nlohmann::json{{"id", id},     {"amount", amount},   {"currency", "USD"},
                          {"type", type}, {"date_added", date}, {"status", status}};
  };
  backend->on("GET", "/transactions/history",
              FakeResponse::success(nlohmann::json::array(
                  {row("tx-3", "59.99", "purchase", "2026-11-02 14:21", "completed"),
                   row("tx-2", "4.99", "renewal", "2026-10-02 09:05", "completed"),
                   row("tx-1", "4.99", "renewal", "2026-09-02 09:04", "refunded")})));
  open("transactions", MakeOskelTransactionsPage());
  // Keys count from 0, so row-2 is the third and last payment.
  ASSERT_TRUE(settleOn("transactions-row-2"));
  shot("payment_history.png");

  // Leaving the page first makes the second open() a new visit, which sends its own request and
  // gets the empty list.
  backToFirst();
  backend->on("GET", "/transactions/history", FakeResponse::success(nlohmann::json::array()));
  open("transactions", MakeOskelTransactionsPage());
  ASSERT_TRUE(settleOn("transactions-empty"));
  shot("payment_history_empty.png");
}

}  // namespace
}  // namespace quelvo::testing
