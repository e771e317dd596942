/*
 * Checks when a company service may connect under an activity audit policy, and what the user is
 * shown first. A fake presenter records each notice and replies with a preset answer, so a test
 * reads both the verdict of ensure and the number of notices. Accepted versions are kept in static
 * state of the notice class, which is why the fixture resets it on both sides of a test.
 */
#include "features/business/corporate_activity_notice.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"

namespace quelvo {
namespace {

using nlohmann::json;
using Notice = CorporateActivityNotice;

// Keys in extra replace the defaults: {{"id", "43"}} gives service 43 still in org-1.
ActiveServicePtr companyService(json extra = json::object()) {
  json j = {{"id", "42"}, {"corporate_organization_id", "org-1"}};
  j.update(extra);
  return std::make_shared<const ActiveService>(ActiveService::fromJson(j));
}

json auditPolicy(json audit) { return {{"activity_audit", std::move(audit)}}; }

class CorporateNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Notice::resetForTest();
    // The presenter writes to the fixture's members and returns a finished task, so ensure needs
    // no window to complete.
    Notice::setPresenter([this](CorporateNoticeContent content) {
      shown.push_back(content);
      return readyTask(answer);
    });
  }
  void TearDown() override { Notice::resetForTest(); }
  // Starts the check, drains the fake clock and expects a result by then. The default revision 1
  // keeps the calls of a test within one account unless it passes another.
  bool ensure(const ActiveServicePtr& service, const json& policy, int64_t revision = 1) {
    auto task = Notice::ensure(service, policy, revision);
    clock.runUntilIdle();
    EXPECT_TRUE(task.done());
    return task.get();
  }

  ScopedFakeScheduler clock;
  std::vector<CorporateNoticeContent> shown;
  bool answer = true;
};

TEST_F(CorporateNoticeTest, AnAcceptedVersionIsAskedOncePerAccountAndOrganization) {
  const json policy =
      auditPolicy({{"enabled", true}, {"notice_version", 2}, {"retention_days", 30}});
  EXPECT_TRUE(ensure(companyService(), policy));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Work VPN · org-1");
  EXPECT_NE(shown[0].body.find("Retention: 30 days."), std::string::npos);
  EXPECT_EQ(shown[0].accept, "Understood, connect");
  EXPECT_EQ(Notice::acceptedVersion("42", 1), 2);

  // Another service of the same company and account: no second prompt.
  EXPECT_TRUE(ensure(companyService({{"id", "43"}}), policy));
  EXPECT_EQ(shown.size(), 1u);
  // Acceptance is looked up by service and revision but shared through the organization, so 43
  // reports version 2 without having been asked.
  EXPECT_EQ(Notice::acceptedVersion("43", 1), 2);

  // Another account revision asks again; the backend's acknowledgement drops the version.
  EXPECT_TRUE(ensure(companyService(), policy, 2));
  EXPECT_EQ(shown.size(), 2u);
  json acknowledged = policy;
  acknowledged["activity_audit"]["notice_acknowledged"] = true;
  // Back at revision 1, where version 2 was stored: the acknowledged policy passes without a
  // notice and the stored version falls from 2 to 0.
  EXPECT_TRUE(ensure(companyService(), acknowledged));
  EXPECT_EQ(Notice::acceptedVersion("42", 1), 0);
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(CorporateNoticeTest, RefusalsMissingVersionsAndTheirFallbacks) {
  answer = false;
  EXPECT_FALSE(ensure(companyService(), auditPolicy({{"enabled", true}, {"notice_version", 2}})));
  // A refusal stores nothing; 0 stands for no accepted version.
  EXPECT_EQ(Notice::acceptedVersion("42", 1), 0);

  shown.clear();
  EXPECT_FALSE(ensure(companyService(), auditPolicy({{"enabled", true}})));
  EXPECT_TRUE(shown.empty()) << "no version: refused without a notice";

  answer = true;
  // With no notice_version, policy_version 5 is the version that gets stored. Retention given as
  // the string "14" is not taken as a number, so the text falls back to 7 days. The company name
  // goes before the organization id in the title.
  EXPECT_TRUE(
      ensure(companyService({{"corporate_company_name", "Acme"}}),
             auditPolicy({{"enabled", true}, {"policy_version", 5}, {"retention_days", "14"}})));
  EXPECT_EQ(Notice::acceptedVersion("42", 1), 5);
  EXPECT_EQ(shown.back().title, "Work VPN · Acme");
  EXPECT_NE(shown.back().body.find("Retention: 7 days."), std::string::npos);

  // Corporate by its access field alone, with neither a name nor an organization id, so the title
  // uses the generic word.
  const auto plain = std::make_shared<const ActiveService>(
      ActiveService::fromJson(json{{"id", "44"}, {"access", "corporate"}}));
  EXPECT_TRUE(ensure(plain, auditPolicy({{"enabled", true}, {"notice_version", 9}})));
  EXPECT_EQ(shown.back().title, "Work VPN · Company");

  // Audit off or a personal service: go on without a notice.
  const size_t before = shown.size();
  // Only a boolean true switches the audit on here; "yes" counts as off.
  EXPECT_TRUE(ensure(companyService(), auditPolicy({{"enabled", "yes"}, {"notice_version", 2}})));
  const auto personal =
      std::make_shared<const ActiveService>(ActiveService::fromJson(json{{"id", "45"}}));
  EXPECT_TRUE(ensure(personal, auditPolicy({{"enabled", true}, {"notice_version", 2}})));
  EXPECT_EQ(shown.size(), before);
}

TEST_F(CorporateNoticeTest, AMalformedAuditFailsAndWithoutAWindowTheAnswerIsNo) {
  // A version of the wrong type is an error, unlike a missing one, which is a plain refusal. The
  // task is held so that the exception is shown to come out of get, not out of the call to ensure.
  for (const json& policy : {json{{"activity_audit", "on"}},
                             auditPolicy({{"enabled", true}, {"notice_version", "2"}})}) {
    auto task = Notice::ensure(companyService(), policy, 1);
    clock.runUntilIdle();
    ASSERT_TRUE(task.done());
    EXPECT_THROW(task.get(), CorporatePolicyMalformed) << policy.dump();
  }
  // Without a presenter nobody can accept, so a valid policy that needs a notice is refused.
  Notice::setPresenter({});
  EXPECT_FALSE(ensure(companyService(), auditPolicy({{"enabled", true}, {"notice_version", 2}})));
}

TEST_F(CorporateNoticeTest, TheRussianTextsAreTheBuiltInOnes) {
  const auto ru = Notice::content(true, "Acme", 30);
  EXPECT_EQ(ru.title, "Рабочий VPN · Acme");
  EXPECT_EQ(ru.refuse, "Отмена");
  EXPECT_EQ(ru.accept, "Понятно, подключить");
  EXPECT_NE(ru.body.find("Хранение — 30 дн."), std::string::npos);
  // Paragraphs are parted by at most one blank line.
  EXPECT_EQ(ru.body.find("\n\n\n"), std::string::npos);
}

}  // namespace
}  // namespace quelvo
