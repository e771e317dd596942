// Gift codes: their canonical form, the code of a link, and the pending code a link leaves.
#include "features/gift/gift_links.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "foundation/scheduler.h"
#include "services/my_api/endpoint_config.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

// Gift codes are checked from the text a user or link supplies to the code stored for the next
// start. GiftCode::normalize gives the canonical sixteen characters, GiftLinks::codeFromText finds
// a code in a link, and `consider` stores it and announces it through the startup seams. The
// announced value and the stored one are separate: `setPending` with false changes the store
// without notifying, and `clearPending` empties both. The seams are process-wide, so the fixture
// resets them before it installs the gift links.
constexpr const char* kCode = "ABCDEFGHIJKLMNOP";

TEST(GiftCodes, SeparatorsAreDroppedAndTheShapeIsExact) {
  // Blanks, dots, underscores and dashes of several kinds vanish; then exactly sixteen characters
  // must remain, so 15 and 17 fail. Upper-casing comes before the check of letters: "ſ" becomes a
  // plain S and passes, "Ö" stays outside the alphabet and fails.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"abcd-efgh ijkl.mnop", kCode},           {"ABCD–EFGH—IJKL_MNOP", kCode},
      {"abcdefghijklmno", std::nullopt},        {"abcdefghijklmnopq", std::nullopt},
      {"ABCDEFGHIJKLMNÖP", std::nullopt},       {"", std::nullopt},
      {"abcdefghijklmnoſ", "ABCDEFGHIJKLMNOS"}, {"abcd\u00a0efgh\u3000ijklmnop", kCode},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(GiftCode::normalize(text), code) << text;
  EXPECT_FALSE(GiftCode::normalize(std::nullopt));
}

TEST(GiftCodes, LinksGiveTheirCodeByTheFirstFittingForm) {
  // The host comes from the configuration, so the cases hold whichever site is set.
  const std::string site = "https://" + EndpointConfig::current().siteHosts().at(0);
  const std::string good = "abcd-efgh-ijkl-mnop";
  // The first form that fits decides. "/gift/bad" fits the path form, so its good query is not
  // looked at; "/DE/gift/x" does not, as the language must be lower case, and there the query
  // counts. A plus in a query is a blank, which normalizing drops. A bare code is no link.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {site + "/gift/" + good, kCode},
      {site + "/gift/" + good + "/", kCode},
      {site + "/de/gift/" + good, kCode},
      {site + "/DE/gift/" + good, std::nullopt},
      {site + "/DE/gift/x?gift_code=" + good, kCode},
      {site + "/gift/bad?gift_code=" + good, std::nullopt},
      {"quelvovpn://gift/" + good, kCode},
      {"quelvovpn://other?gift_code=" + good, kCode},
      {"https://example.org/gift/" + good, std::nullopt},
      {"gift_code=" + good + "&x=1", kCode},
      {"gift_code=abcd+efgh+ijkl+mnop", kCode},
      {good, std::nullopt},
      {"ftp://x/gift/" + good, std::nullopt},
  };
  for (const auto& [link, code] : cases) EXPECT_EQ(GiftLinks::codeFromText(link), code) << link;

  const std::string prefix = "quelvovpn://other?gift_code=" + good + "&pad=";
  // Pads the link to exactly 600 characters, the longest that is still read; one more gives no
  // code.
  const std::string at600 = prefix + std::string(600 - prefix.size(), 'x');
  EXPECT_EQ(GiftLinks::codeFromText(at600), kCode);
  EXPECT_FALSE(GiftLinks::codeFromText(at600 + "x"));
  // Counted in characters, not bytes: "ж" takes two bytes.
  std::string wide = prefix;
  // The prefix is ASCII, so its byte size is also its character count and the loop ends at 600
  // characters.
  for (size_t i = prefix.size(); i < 600; ++i) wide += "ж";
  EXPECT_EQ(GiftLinks::codeFromText(wide), kCode);
  EXPECT_FALSE(GiftLinks::codeFromText(wide + "ж"));
}

class GiftLinksTest : public ::testing::Test {
 protected:
  GiftLinksTest() {
    StartupSeams::resetForTest();
    Prefs::resetForTest();
    installGiftLinks();
  }
  ~GiftLinksTest() override { StartupSeams::resetForTest(); }
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    // A Task without a value has nothing to return, and this branch is not compiled for it.
    if constexpr (!std::is_void_v<T>) return task.get();
  }
  ScopedFakeScheduler clock;
};

TEST_F(GiftLinksTest, ALinkLeavesItsCodePendingAndTheStartUpReadsItBack) {
  int notified = 0;
  // `notified` is declared first, so the counter outlives the listener that refers to it.
  const Subscription watching =
      startupSeams().giftCodePending.addListener([&notified] { ++notified; });
  // A link without a code leaves what is stored alone.
  await(GiftLinks::instance().setPending("QRSTUVWXYZ012345", false));
  EXPECT_FALSE(await(GiftLinks::instance().consider("quelvovpn://free")));
  EXPECT_EQ(notified, 0);
  // The code set above is only in the store: the seam's value stays empty while `pendingGift`
  // finds it.
  EXPECT_FALSE(startupSeams().giftCodePending.value());
  EXPECT_EQ(await(startupSeams().pendingGift()), "QRSTUVWXYZ012345");

  EXPECT_TRUE(await(GiftLinks::instance().consider("quelvovpn://gift/abcd-efgh-ijkl-mnop")));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(startupSeams().giftCodePending.value(), kCode);
  // What the next start reads.
  EXPECT_EQ(await(startupSeams().pendingGift()), kCode);

  // The store is overwritten without a notification, so the count stays at 1.
  await(GiftLinks::instance().setPending("QRSTUVWXYZ012345", false));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(await(GiftLinks::instance().pending()), "QRSTUVWXYZ012345");
  await(GiftLinks::instance().clearPending());
  EXPECT_FALSE(startupSeams().giftCodePending.value());
  EXPECT_FALSE(await(startupSeams().pendingGift()));
}

// A store that cannot be opened at all.
class UnopenablePrefs : public InMemoryPrefsBackend {
 public:
  // Not a coroutine, so the exception leaves the call itself before any Task exists; callers must
  // guard the call and not just the awaiting.
  Task<PrefsEntries> getAll() override { throw std::runtime_error("store unreadable"); }
  Task<PrefsEntries> getAllWithParameters(PrefsFilter) override {
    throw std::runtime_error("store unreadable");
  }
};

TEST_F(GiftLinksTest, WithoutAStoreTheLinksCodeIsStillOfferedInThisRun) {
  PrefsBackend::install(std::make_shared<UnopenablePrefs>());
  // Closes the store opened before, so the next access has to go through the backend installed
  // above.
  Prefs::closeForTest();
  int notified = 0;
  const Subscription watching =
      startupSeams().giftCodePending.addListener([&notified] { ++notified; });
  EXPECT_TRUE(await(GiftLinks::instance().consider("quelvovpn://gift/abcd-efgh-ijkl-mnop")));
  EXPECT_EQ(notified, 1);
  // The store cannot have kept the code, so it is held in memory, and clearing has to forget that
  // copy as well.
  EXPECT_EQ(await(startupSeams().pendingGift()), kCode) << "what the redeem page is opened with";
  await(GiftLinks::instance().clearPending());
  EXPECT_FALSE(await(startupSeams().pendingGift()));
}

}  // namespace
}  // namespace quelvo
