// The rule form and preset dialogs on their own: the field's error, the normalised answer, the
// destination choices, and what cancel or the barrier answers; and the protocol texts.
#include "pages/settings/split_tunneling_dialogs.h"

#include <gtest/gtest.h>

#include "localization/translations.h"
#include "relay_rules/relay_rules_fixture.h"
#include "widgets/notice_impression.h"

namespace quelvo::testing {
namespace {

class SplitTunnelingDialogsTest : public RelayRulesTest {
 protected:
  // The "at " prefix lets a test tell text made by this callback from a location printed directly.
  // It is static so that &label is a plain function pointer.
  static std::string label(const ActiveService& s) { return "at " + s.location; }
  Task<std::optional<RuleFormResult>> ruleForm(std::optional<RelayRoutingRule> existing,
                                               ActiveServiceList destinations) {
    // The task is returned while the dialog is still open. It is done only after a save, a cancel
    // or a tap on the barrier, so a test keeps it and reads it later.
    auto t = showRuleFormDialog(*home, std::move(existing), std::move(destinations), &label);
    pump();
    return t;
  }
  // Gives the first notice in the tree, or nullptr when there is none. The pointer leads into the
  // current widget tree, so it is fetched again after each pump instead of being kept.
  const NoticeImpressionWidget* fieldError() {
    auto* e = tester->find(byType<NoticeImpressionWidget>());
    return e ? e->widget().as<NoticeImpressionWidget>() : nullptr;
  }
};

TEST_F(SplitTunnelingDialogsTest, TheRuleFormKeepsItsErrorUntilTheNextSave) {
  // Without an existing rule the form takes the add title. The next test passes a rule and gets
  // the edit title.
  auto answer = ruleForm(std::nullopt, {});
  EXPECT_TRUE(shownText(tr("split_tunnel_add_rule")));
  tapKey("split-tunnel-rule-save");
  ASSERT_NE(fieldError(), nullptr);
  EXPECT_EQ(fieldError()->o.reason, "relay_rule_error_empty");
  EXPECT_EQ(fieldError()->o.presentation, "field");
  EXPECT_TRUE(shownText(tr("relay_rule_error_empty")));

  tester->enterText(byKey(Key("split-tunnel-rule-target-field")), "example.com/path");
  pump();
  EXPECT_TRUE(shownText(tr("relay_rule_error_empty"))) << "typing keeps the error";
  tapKey("split-tunnel-rule-save");
  EXPECT_EQ(fieldError()->o.reason, "relay_rule_error_invalid");
  // A refused save must leave the dialog open. A finished task here would mean that the caller had
  // been handed an invalid target.
  EXPECT_FALSE(answer.done());

  // No destinations: only the direct choice, and no destination in the answer.
  EXPECT_TRUE(shown("split-tunnel-destination-direct"));
  EXPECT_EQ(tester->count(byKeyPrefix("split-tunnel-destination-")), 1u);
  // The answer carries the normalised target and not the typed text: scheme, port and closing
  // slash are gone and the letters are lowered.
  tester->enterText(byKey(Key("split-tunnel-rule-target-field")), "FTP://Example.com:8080/");
  tapKey("split-tunnel-rule-save");
  ASSERT_TRUE(answer.done());
  ASSERT_TRUE(answer.get());
  EXPECT_EQ(answer.get()->target, "example.com");
  EXPECT_EQ(answer.get()->targetType, RelayRuleTargetType::domain);
  EXPECT_EQ(answer.get()->destinationServiceId, std::nullopt);
}

TEST_F(SplitTunnelingDialogsTest, AnEditedRuleKeepsADestinationThatIsNotOffered) {
  RelayRoutingRule rule;
  rule.id = "rr_1";
  rule.target = "10.0.0.0/8";
  rule.targetType = RelayRuleTargetType::ip;
  rule.destinationType = RelayRuleDestinationType::service;
  // Service 99 is not in the list offered below, which has just 12. Saving untouched must still
  // answer 99, or editing a rule would silently send its traffic elsewhere.
  rule.destinationServiceId = "99";
  auto answer = ruleForm(rule, {makeService({.id = "12", .country = "Germany"})});
  EXPECT_TRUE(shownText(tr("split_tunnel_edit_rule")));
  EXPECT_TRUE(shownText("at Germany"));
  tapKey("split-tunnel-rule-save");
  ASSERT_TRUE(answer.done() && answer.get());
  EXPECT_EQ(answer.get()->target, "10.0.0.0/8");
  EXPECT_EQ(answer.get()->targetType, RelayRuleTargetType::ip);
  EXPECT_EQ(answer.get()->destinationServiceId, "99");

  auto cancelled = ruleForm(rule, {});
  tapKey("split-tunnel-rule-cancel");
  // A cancelled form is done and holds nullopt. Checking done first tells that apart from a form
  // that is still waiting.
  ASSERT_TRUE(cancelled.done());
  EXPECT_EQ(cancelled.get(), std::nullopt);
}

TEST_F(SplitTunnelingDialogsTest, ThePresetDialogAnswersStreamingDirectWhenConfirmedAtOnce) {
  auto answer = showPresetDialog(*home, {makeService({.id = "12"})}, &label);
  pump();
  for (const char* id : {"streaming", "social_media", "banking_finance"}) {
    EXPECT_TRUE(shown(std::string("split-tunnel-preset-") + id)) << id;
  }
  // Nothing was picked before this tap, so the answer shows what is preselected: the streaming
  // preset and the direct choice, which is given as no destination.
  tapKey("split-tunnel-preset-apply");
  ASSERT_TRUE(answer.done() && answer.get());
  EXPECT_EQ(answer.get()->presetId, "streaming");
  EXPECT_EQ(answer.get()->destinationServiceId, std::nullopt);

  auto picked = showPresetDialog(*home, {makeService({.id = "12"})}, &label);
  pump();
  tapKey("split-tunnel-preset-banking_finance");
  // The key ends in the service id, and the same id comes back as destinationServiceId. The preset
  // and the destination are picked separately, and both must be in the answer.
  tapKey("split-tunnel-preset-destination-12");
  tapKey("split-tunnel-preset-apply");
  ASSERT_TRUE(picked.done() && picked.get());
  EXPECT_EQ(picked.get()->presetId, "banking_finance");
  EXPECT_EQ(picked.get()->destinationServiceId, "12");

  // With no destinations the dialog still opens, and leaving it by the barrier gives the same
  // nullopt as a cancel in the rule form.
  auto dismissed = showPresetDialog(*home, {}, &label);
  pump();
  tester->tapAt({5, 5});  // the barrier
  pump();
  ASSERT_TRUE(dismissed.done());
  EXPECT_EQ(dismissed.get(), std::nullopt);
}

TEST(SplitTunnelProtocolTexts, TheSwitchTextAndTheUnavailableText) {
  using T = VPNProtocolType;
  using O = SplitTunnelProtocolOutcome;
  // The fields are the outcome, the current protocol and the exit protocol. From WireGuard a
  // second sentence says that the current protocol is not supported. From xray, below, only the
  // switch is explained, as xray is one of the supported five.
  const std::string wireguard =
      splitTunnelProtocolSwitchText({O::switchesProtocol, T::wireguard, T::vless});
  EXPECT_EQ(wireguard,
            tr("split_tunnel_protocol_switch_body", {{"exit", "VLESS"}, {"current", "WireGuard"}}) +
                " " + tr("split_tunnel_protocol_not_supported", {{"current", "WireGuard"}}));
  EXPECT_EQ(
      splitTunnelProtocolSwitchText({O::switchesProtocol, T::xray, T::shadowsocks}),
      tr("split_tunnel_protocol_switch_body", {{"exit", "Shadowsocks"}, {"current", "Xray"}}));
  // The names must come out in exactly this order and spelling, since they are put into the
  // translated text as one string.
  EXPECT_EQ(splitTunnelUnavailableText(),
            tr("split_tunnel_exclusions_unavailable",
               {{"protocols", "VLESS, Xray, V2Ray, Shadowsocks, Outline"}}));
}

}  // namespace
}  // namespace quelvo::testing
