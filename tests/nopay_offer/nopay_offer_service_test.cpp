#include <gtest/gtest.h>

#include "nopay_offer/nopay_offer_fixture.h"

namespace quelvo {
namespace {

using nlohmann::json;
using std::chrono::seconds;
using testing::NopayOfferTest;

TEST(NopayOfferLifetime, TheServerShortensTheCapNeverLengthensIt) {
  struct Case {
    json offer;
    int64_t lifetimeS;
    NopayCardState card;
  } cases[] = {
      {{{"contract", "nopay-1"}, {"eligible", true}}, 86400, NopayCardState::offer},
      {{{"contract", "nopay-1"}, {"eligible", true}, {"offer_ttl_s", 300}},
       300,
       NopayCardState::offer},
      {{{"contract", "nopay-1"}, {"eligible", true}, {"offer_ttl_s", 0}},
       86400,
       NopayCardState::offer},
      {{{"contract", "nopay-1"}, {"eligible", true}, {"offer_ttl_s", -5}},
       86400,
       NopayCardState::offer},
      {{{"contract", "nopay-1"}, {"eligible", true}, {"offer_ttl_s", 200000}},
       86400,
       NopayCardState::offer},
      {{{"contract", "nopay-1"}, {"eligible", false}, {"reason", "used"}, {"offer_ttl_s", 86400}},
       600,
       NopayCardState::hidden},
      {{{"contract", "nopay-1"}, {"eligible", false}, {"reason", "control"}},
       600,
       NopayCardState::hidden},
      {{{"contract", "nopay-1"}, {"eligible", false}, {"reason", "country"}},
       3600,
       NopayCardState::hidden},
      {{{"contract", "nopay-1"}, {"eligible", false}, {"reason", "no_such_reason"}},
       3600,
       NopayCardState::hidden},
      {{{"contract", "nopay-1"}, {"eligible", false}, {"reason", "busy"}}, 0, NopayCardState::busy},
      {{{"contract", "nopay-1"}, {"eligible", false}, {"reason", "need_key"}},
       0,
       NopayCardState::hidden},
      {{{"contract", "nopay-1"}, {"eligible", false}, {"reason", "has_service"}},
       0,
       NopayCardState::hidden},
      {{{"contract", "nopay-1"}, {"eligible", false}}, 0, NopayCardState::hidden},
      {{{"contract", "nopay-2"}, {"eligible", true}}, 0, NopayCardState::hidden},
  };
  for (const auto& c : cases) {
    const NopayOffer offer = NopayOffer::fromJson(c.offer);
    EXPECT_EQ(NopayOfferCache::lifetimeOf(offer).count(), c.lifetimeS) << c.offer.dump();
    EXPECT_EQ(nopayCardStateFor(offer), c.card) << c.offer.dump();
  }
}

TEST(NopayOfferLifetime, AUsedRefusalShowsTheReturnWindowOnlyWhenItCanBeActedOn) {
  json used = {{"contract", "nopay-1"}, {"eligible", false}, {"reason", "used"}};
  used["return_window"] = {{"open", true}, {"exit", {{"country", "DE"}}}};
  EXPECT_EQ(nopayCardStateFor(NopayOffer::fromJson(used)), NopayCardState::returnWindow);
  used["return_window"] = {{"open", true}};
  EXPECT_EQ(nopayCardStateFor(NopayOffer::fromJson(used)), NopayCardState::hidden);
}

TEST_F(NopayOfferTest, AnOfferIsCachedForItsLifetimeAndThenFetchedAgain) {
  answerOffers(eligibleOffer(300));
  const NopayOfferState first = load();
  ASSERT_TRUE(first.offer);
  EXPECT_EQ(first.card, NopayCardState::offer);
  EXPECT_TRUE(first.fresh);
  EXPECT_EQ(offerRequests(), 1);
  pass(seconds(299));
  const NopayOfferState cached = load();
  EXPECT_EQ(offerRequests(), 1);
  ASSERT_TRUE(cached.offer);
  EXPECT_FALSE(cached.fresh);
  pass(seconds(2));
  (void)load();
  EXPECT_EQ(offerRequests(), 2);
  // A forced load always asks.
  (void)load(true);
  EXPECT_EQ(offerRequests(), 3);
}

TEST_F(NopayOfferTest, ALongTtlIsCappedAtADay) {
  answerOffers(eligibleOffer(200000));
  (void)load();
  pass(seconds(86399));
  (void)load();
  EXPECT_EQ(offerRequests(), 1);
  pass(seconds(2));
  (void)load();
  EXPECT_EQ(offerRequests(), 2);
}

TEST_F(NopayOfferTest, AUsedRefusalIsCachedTenMinutesAndRecheckedOnceInTheBackground) {
  answerOffers(refusal("used"));
  EXPECT_EQ(load().card, NopayCardState::hidden);
  EXPECT_EQ(offerRequests(), 1);
  std::vector<NopayOfferState> rechecked;
  service->setRecheckListener([&](NopayOfferState s) { rechecked.push_back(std::move(s)); });
  // Answered from the cache at once, however often; one background request between them.
  sender->holdNext = true;
  const NopayOfferState a = load();
  const NopayOfferState b = load();
  ASSERT_TRUE(a.offer && b.offer);
  EXPECT_EQ(a.offer->reason, NopayOfferReason::used);
  EXPECT_EQ(offerRequests(), 2);
  EXPECT_TRUE(service->rechecking());
  sender->release();
  ASSERT_TRUE(runMainLoopUntil([&] { return !rechecked.empty(); }));
  EXPECT_FALSE(service->rechecking());
  EXPECT_EQ(rechecked.size(), 1u);
  // After ten minutes the cache is out of date: the load itself fetches.
  pass(seconds(601));
  sender->holdNext = false;
  (void)load();
  EXPECT_EQ(offerRequests(), 3);
}

TEST_F(NopayOfferTest, ABusyRefusalIsNotCachedAndRemovesAnOlderCache) {
  answerOffers(eligibleOffer());
  (void)load();
  ASSERT_TRUE(Prefs::current()->containsKey(kNopayOfferCacheKey));
  refuseOffers(409, "busy");
  const NopayOfferState busy = load(true);
  ASSERT_TRUE(busy.offer);
  EXPECT_EQ(busy.card, NopayCardState::busy);
  EXPECT_EQ(busy.offer->reason, NopayOfferReason::busy);
  EXPECT_FALSE(Prefs::current()->containsKey(kNopayOfferCacheKey));
  (void)load();
  EXPECT_EQ(offerRequests(), 3);
}

TEST_F(NopayOfferTest, AnOldVersionIsRemovedAndAnotherAccountsEntryKept) {
  answerOffers(eligibleOffer());
  Prefs* p = await(Prefs::instance());
  json v1 = {{"v", 1},
             {"saved_at", nopayEpochMs(clock.wallNow())},
             {"account", ""},
             {"offer", eligibleOffer()}};
  (void)await(p->setString(kNopayOfferCacheKey, v1.dump()));
  EXPECT_FALSE(await(cache.read("")));
  EXPECT_FALSE(p->containsKey(kNopayOfferCacheKey));
  (void)await(p->setString(kNopayOfferCacheKey, v1.dump()));
  (void)load();
  EXPECT_EQ(offerRequests(), 1);
  // Another account's entry is ignored, not removed.
  json other = v1;
  other["v"] = 2;
  other["account"] = "bob";
  (void)await(p->setString(kNopayOfferCacheKey, other.dump()));
  EXPECT_FALSE(await(cache.read("")));
  EXPECT_TRUE(await(cache.read("bob")));
}

TEST_F(NopayOfferTest, TwoLoadsShareOneRequestAndASignInStartsItsOwn) {
  answerOffers(eligibleOffer());
  sender->holdNext = true;
  Task<NopayOfferState> a = service->load(true);
  Task<NopayOfferState> b = service->load(true);
  ASSERT_TRUE(runMainLoopUntil([&] { return offerRequests() == 1; }));
  account = "alice";  // signed in while the guest's request runs
  Task<NopayOfferState> c = service->load(true);
  ASSERT_TRUE(runMainLoopUntil([&] { return offerRequests() == 2; }));
  sender->release();
  const NopayOfferState guest = await(a);
  const NopayOfferState alice = await(c);
  (void)await(b);
  EXPECT_EQ(offerRequests(), 2);
  EXPECT_FALSE(guest.offer);
  EXPECT_FALSE(service->isCurrent(guest));
  ASSERT_TRUE(alice.offer);
  EXPECT_TRUE(service->isCurrent(alice));
  EXPECT_LT(guest.scope, alice.scope);
}

TEST_F(NopayOfferTest, ALoadWaitingWhenTheServiceGoesEndsAsCancelled) {
  answerOffers(eligibleOffer());
  sender->holdNext = true;
  Task<NopayOfferState> loading = service->load(true);
  ASSERT_TRUE(runMainLoopUntil([&] { return offerRequests() == 1; }));
  service.reset();
  sender->release();
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return loading.done();
  }));
  EXPECT_THROW(loading.get(), BrokenPromise);
  // Nothing of the gone service ran on: no offer stored, no exposure logged.
  EXPECT_FALSE(await(cache.read("")));
  EXPECT_EQ(feed.count("nopay_offer_exposed"), 0u);
}

TEST_F(NopayOfferTest, ATransportTimeOutKeepsTheLastPriceHint) {
  answerOffers(eligibleOffer());
  (void)load();
  sender->failWith = NopayTransportKind::timeout;
  const NopayOfferState s = load(true);
  EXPECT_FALSE(s.offer);
  EXPECT_EQ(s.card, NopayCardState::hidden);
  ASSERT_TRUE(s.error);
  EXPECT_EQ(s.error->code(), NopayErrorCode::timeout);
  ASSERT_TRUE(s.hint);
  EXPECT_EQ(s.hint->one, "4.99");
  // The failure touched nothing stored.
  EXPECT_EQ(Prefs::current()->getBool(kNopayLastEligibleKey), true);
}

TEST_F(NopayOfferTest, AFailingCacheWriteFailsTheLoad) {
  answerOffers(eligibleOffer());
  (void)await(Prefs::instance());
  prefs->failWrites = true;
  Task<NopayOfferState> loading = service->load();
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return loading.done();
  }));
  EXPECT_THROW(loading.get(), std::runtime_error);
  EXPECT_EQ(feed.count("nopay_offer_exposed"), 0u);
}

TEST_F(NopayOfferTest, TheExposureIsLoggedOnceADayWhateverTheAccount) {
  answerOffers(eligibleOffer());
  (void)load(true);
  EXPECT_EQ(feed.count("nopay_offer_exposed"), 1u);
  const NopayJson& props = feed.events.back().second;
  EXPECT_EQ(props["arm"].get<std::string>(), "A1");
  EXPECT_FALSE(props["cached"].get<bool>());
  EXPECT_EQ(props["price_route"].get<std::string>(), "gateway");
  EXPECT_EQ(props["build"].get<int64_t>(), 57);
  account = "alice";
  (void)load(true);
  pass(seconds(86399));
  (void)load(true);
  EXPECT_EQ(feed.count("nopay_offer_exposed"), 1u);
  pass(seconds(2));
  (void)load(true);
  EXPECT_EQ(feed.count("nopay_offer_exposed"), 2u);
  // Neither eligible nor with an arm: nothing.
  answerOffers(refusal("country"));
  pass(seconds(86401));
  (void)load(true);
  EXPECT_EQ(feed.count("nopay_offer_exposed"), 2u);
}

TEST_F(NopayOfferTest, AStoreRouteStartsThePriceLookupOnlyForAShownCard) {
  json store = eligibleOffer();
  store["price_hint"]["route"] = "store";
  store["price_hint"]["store_products"] = {{"one", "vpn.one"}};
  answerOffers(store);
  const NopayOfferState s = load(true);
  EXPECT_EQ(prices.begun, 1);
  ASSERT_TRUE(s.storePrice);
  s.storePrice->dispose();
  refuseOffers(409, "busy");
  (void)load(true);  // busy keeps the last remembered store hint, yet shows no price
  EXPECT_EQ(prices.begun, 1);
}

TEST(NopayOfferDisclosure, CutsTheOnePriceByCharacters) {
  NopayOfferState s;
  PriceHint hint;
  hint.route = NopayPriceRoute::gateway;
  hint.currency = "RUB";
  hint.one = "ТысячаДвестиРублей";  // 18 Cyrillic letters, 36 bytes
  s.hint = hint;
  s.fresh = true;
  const auto d = s.disclosure(WallTime(), "");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->priceState, NopayPriceState::fresh);
  const NopayOrderedJson props = d->eventProps();
  EXPECT_EQ(props["price_one"].get<std::string>(), "ТысячаДвестиРубл");
  EXPECT_NO_THROW((void)props.dump());
  // A store route without a lookup reads missing with no wait.
  s.hint->route = NopayPriceRoute::store;
  const auto store = s.disclosure(WallTime(), "");
  EXPECT_EQ(store->priceState, NopayPriceState::missing);
  EXPECT_EQ(store->waitMs, 0);
  EXPECT_EQ(store->priceOne, "");
}

}  // namespace
}  // namespace quelvo
