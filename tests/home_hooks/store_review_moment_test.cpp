// The review prompt's moment as home pages publish it: a newer page keeps its moment when an older
// one goes, and a gone page's moment answers false.
#include <gtest/gtest.h>

#include "hooks_harness.h"
#include "services/my_purch/store_review.h"

namespace quelvo::testing {
namespace {

// Both seams lead to the real StoreReview singleton, which is reset before and after each test
// because it outlives the pages.
class StoreReviewMomentTest : public HooksHarness {
 protected:
  StoreReviewMomentTest() {
    StoreReview::resetForTest();
    homeSeams().setStoreReviewMoment.replace([](const void* owner, std::function<bool()> answer) {
      StoreReview::instance().setMoment(owner, std::move(answer));
    });
    homeSeams().clearStoreReviewMoment.replace(
        [](const void* owner) { StoreReview::instance().clearMoment(owner); });
  }
  ~StoreReviewMomentTest() override { StoreReview::resetForTest(); }
};

TEST_F(StoreReviewMomentTest, DisposingTheOlderPageKeepsTheNewerMoment) {
  scriptedReads().listed = {serviceOf(serviceJson("svc-a"))};
  const auto keyed = [this](const char* key) {
    auto p = std::make_shared<HomePage>(HomePageOptions{.engine = engine});
    p->key = Key(key);
    return Widget(p);
  };
  auto& review = StoreReview::instance();
  tester.pumpWidget(Column({keyed("older")}));
  settle();
  // Owner and answer are copied now, since the second page's publication replaces both fields. The
  // copied answer is called again once its page is gone.
  const void* olderOwner = review.momentOwner;
  const auto olderMoment = review.moment;
  ASSERT_TRUE(olderMoment);
  tester.pumpWidget(Column({keyed("older"), keyed("newer")}));
  settle();
  const void* newerOwner = review.momentOwner;
  EXPECT_NE(newerOwner, olderOwner);

  // The older page goes while the newer one holds the slot, so the clear made for the older owner
  // has to leave the slot alone.
  tester.pumpWidget(Column({keyed("newer")}));
  settle();
  EXPECT_EQ(review.momentOwner, newerOwner);
  ASSERT_TRUE(review.moment);
  EXPECT_FALSE(olderMoment());

  // Now the page that owns the moment goes too, and the slot must end up empty.
  tester.pumpWidget(SizedBox(1, 1));
  settle();
  EXPECT_FALSE(review.moment);
}

}  // namespace
}  // namespace quelvo::testing
