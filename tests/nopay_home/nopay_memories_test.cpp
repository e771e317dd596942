/*
 * Puts the trial's stored records through save and load over Prefs, then tries the link through
 * which a notice opens the test cart. Tests save through the memory classes and read the raw text
 * back with stored(), or plant edited text with storeText(), so the stored form and the tolerance
 * of loading are both checked. Prefs, the cart opener and the checkout seams are shared by the
 * whole process and have to be reset around the tests that use them. Tasks finish only while the
 * main loop and the fake clock are driven, which await() does.
 */
#include "features/nopay/home/nopay_memories.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes/fake_backend.h"
#include "fakes/nopay_routes.h"
#include "features/nopay/home/nopay_test_cart_link.h"
#include "foundation/scheduler.h"
#include "services/checkout_action.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using nlohmann::json;

// Prefs is reset on both sides of a test, so no record leaks in or out. The destructor's body runs
// before members are destroyed, so the fake clock still exists during the last reset.
class NopayMemoriesTest : public ::testing::Test {
 protected:
  NopayMemoriesTest() { Prefs::resetForTest(); }
  ~NopayMemoriesTest() override { Prefs::resetForTest(); }

  template <class T>
  T await(const Task<T>& task) {
    // The clock is run inside the condition, so work queued on the fake scheduler gets its turn on
    // each pass before the task is checked.
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    return task.get();
  }
  void await(const Task<void>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    task.get();
  }
  // A missing key and a stored empty text both read as "". Tests that must tell them apart ask
  // containsKey.
  std::string stored(const char* key) {
    Prefs* p = await(Prefs::instance());
    return p->getString(key).value_or("");
  }
  void storeText(const char* key, const std::string& text) {
    Prefs* p = await(Prefs::instance());
    (void)await(p->setString(key, text));
  }

  ScopedFakeScheduler clock;
};

TEST_F(NopayMemoriesTest, AStartIsStoredWithoutAddressesOrSecretAndLoadsOnlyForItsTrial) {
  fakes::FakeBackend backend{fakes::FakeBackendOptions{1, false}};
  fakes::FakeNopayOptions options;
  options.trialId = 41;
  // An unusual port, so that finding "40022" anywhere in the stored text can only mean the port
  // was kept.
  options.candidatePort = 40022;
  fakes::FakeNopayBackend trial(backend, options);
  NopayStart start = NopayStart::fromJson(NopayJson(trial.startAnswer()));
  ASSERT_FALSE(start.singles.empty());
  // Proves the start really held the secret before saving; without this, its absence from the text
  // would show nothing.
  ASSERT_EQ(start.trialSecret, options.secret);
  await(NopayStartMemory::save(start));
  const std::string text = stored(kNopayStartLastKey);
  for (const auto& c : start.singles) EXPECT_EQ(text.find(c.host), std::string::npos) << c.host;
  EXPECT_EQ(text.find(options.secret), std::string::npos);
  EXPECT_EQ(text.find("40022"), std::string::npos);
  const json record = json::parse(text);
  for (const auto& c : record["singles"]) {
    // The fields stay in the record with "-" and 22 in place of the real values, so a stored start
    // keeps its shape but cannot be used to connect.
    EXPECT_EQ(c["host"].get<std::string>(), "-");
    EXPECT_EQ(c["port"].get<int64_t>(), 22);
  }
  for (const auto& e : record["entries"]) EXPECT_EQ(e["host"].get<std::string>(), "-");

  // Asking for another trial finds nothing and leaves the record alone, as the load for 41 right
  // after shows.
  EXPECT_FALSE(await(NopayStartMemory::load(42)));
  const auto loaded = await(NopayStartMemory::load(41));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->trialSecret, "");
  EXPECT_EQ(loaded->contract, "nopay-1");
  EXPECT_EQ(loaded->doorsScope, NopayDoorsScope::nopay);
  EXPECT_EQ(loaded->pick, NopayPickBudgets());
  EXPECT_EQ(loaded->singles.size(), start.singles.size());
  EXPECT_EQ(loaded->minutes, start.minutes);
  EXPECT_EQ(loaded->country, start.country);

  // The first is not JSON at all; the other two parse, but are not objects. Each must load as
  // nothing instead of throwing.
  for (const char* bad : {"not json", "[1,2]", "\"text\""}) {
    storeText(kNopayStartLastKey, bad);
    EXPECT_FALSE(await(NopayStartMemory::load(41))) << bad;
  }
}

TEST_F(NopayMemoriesTest, TheEndShownKeyAndTheIpv6State) {
  await(NopayStartMemory::saveEndShownFor("end-41"));
  EXPECT_EQ(await(NopayStartMemory::loadEndShownFor()), "end-41");
  // Saving an empty mark removes the key instead of storing "".
  await(NopayStartMemory::saveEndShownFor(""));
  EXPECT_FALSE(Prefs::current()->containsKey(kNopayEndShownLastKey));

  // The text under "profile" does not make the load fail: the pair comes back as true, true and
  // the last part stays unset.
  storeText(kNopayIpv6LastKey, R"({"trial_id":41,"available":true,"profile":"yes"})");
  const auto recall = await(NopayIpv6Memory::load(41));
  ASSERT_TRUE(recall);
  EXPECT_EQ(*recall, (NopayIpv6Recall{{true, true}, std::nullopt}));
  EXPECT_FALSE(await(NopayIpv6Memory::load(42)));
  await(NopayIpv6Memory::save(41, {{true, false}, true}));
  EXPECT_EQ(await(NopayIpv6Memory::load(41)), (NopayIpv6Recall{{true, false}, true}));
}

TEST_F(NopayMemoriesTest, ACartLoadsForSevenDaysAndStaysStoredAfter) {
  // The time is passed in as milliseconds, so the age limit is tested without moving a clock.
  const int64_t saved = 1'800'000'000'000;
  NopayTestCart cart;
  cart.trialId = 41;
  cart.savedAtMs = saved;
  cart.exit = {"DE", "Germany", "Frankfurt"};
  await(NopayTestCartMemory::save(cart));
  // The limit is inclusive: at exactly the cart's lifetime it still loads, and one millisecond
  // later it does not.
  EXPECT_EQ(await(NopayTestCartMemory::load(saved + kNopayTestCartLifeMs)), cart);
  EXPECT_FALSE(await(NopayTestCartMemory::load(saved + kNopayTestCartLifeMs + 1)));
  EXPECT_TRUE(Prefs::current()->containsKey(kNopayTestCartKey));
  json odd = json::parse(stored(kNopayTestCartKey));
  // An unknown tab falls back to "personal" and a missing account to "", so small damage does not
  // lose the cart.
  odd["tab"] = "family";
  odd.erase("account");
  storeText(kNopayTestCartKey, odd.dump());
  const auto read = await(NopayTestCartMemory::load(saved));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->tab, "personal");
  EXPECT_EQ(read->account, "");
  // The exit's country has no fallback: when it is empty the whole cart is refused.
  odd["exit"]["country"] = "";
  storeText(kNopayTestCartKey, odd.dump());
  EXPECT_FALSE(await(NopayTestCartMemory::load(saved)));
}

TEST_F(NopayMemoriesTest, TheLinkAnswersFalseWithoutAnOpenerAndWhenItFails) {
  NopayTestCartLink::opener() = nullptr;
  CheckoutActionSeams::resetForTest();
  NopayTestCartLink::install();
  int forms = 0;
  const auto form = [&forms] { ++forms; };
  // With no opener set the answer is false and the form is not run; the count of 1 further down
  // covers this call as well.
  EXPECT_FALSE(await(checkoutActionSeams().openTestCart(false, "notice_7", form)));
  std::vector<std::string> sources;
  // The notice's form travels to the opener as the cart's fallback.
  NopayTestCartLink::opener() = [&](bool shared, std::string source,
                                    NopayTestCartLink::Fallback fallback) {
    sources.push_back(source + (shared ? ":shared" : ""));
    if (fallback) fallback();
    return readyTask(true);
  };
  EXPECT_TRUE(await(checkoutActionSeams().openTestCart(true, "notice_7", form)));
  EXPECT_EQ(sources, std::vector<std::string>{"notice_7:shared"});
  EXPECT_EQ(forms, 1);
  // This lambda is no coroutine, so it throws from the call itself before any task exists. The
  // link has to catch that too and answer false.
  NopayTestCartLink::opener() = [](bool, std::string, NopayTestCartLink::Fallback) -> Task<bool> {
    throw std::runtime_error("home page gone");
  };
  EXPECT_FALSE(await(NopayTestCartLink::open({}, false, "notice_8")));
  // The opener is static and would outlive this test, so it is cleared by hand; the fixture resets
  // only Prefs.
  NopayTestCartLink::opener() = nullptr;
  CheckoutActionSeams::resetForTest();
}

}  // namespace
}  // namespace quelvo
