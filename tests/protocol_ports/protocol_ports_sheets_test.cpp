// The port edit sheet's live checks and fixes, the shared elements, the protocol detail page with
// the premium port distribution, and the settings page's protocols-and-ports row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "features/protocol_ports/protocol_ports_elements.h"
#include "pages/settings/protocol_ports/protocol_ports_entry.h"
#include "ports_fixture.h"
#include "services/my_api/kestrix_api.h"
#include "widgets/text_field.h"

namespace quelvo::testing {
namespace {

// Conflict messages name the protocol that holds the port. In the seeded plan Shadowsocks holds
// 8388 in a fixed slot and VMess holds 9000 in a free one, and most conflicts below are built on
// these two.
const std::string kShadowsocks(displayName(ProtocolKind::shadowsocks));
const std::string kVmess(displayName(ProtocolKind::vmess));

json protocolPortsSheetsCustomVless() {
  return withSlots(portsProtocols(), "vless", {slotJson(9443), slotJson(2053)});
}

// Builds the plan through the same JSON parsing that a server reply goes through, so tests start
// from a plan the app could really hold. Called without an argument it gives the fixture's
// protocols.
PortPlan seededPlan(json protocols = portsProtocols()) {
  return ProtocolPortsState::fromJson(portsState(std::move(protocols))).plan;
}

// Opens the edit sheet alone on the home page, without the detail page around it. Tests type into
// it and read the resulting plan from the task.
class PortSheetTest : public PortsTest {
 protected:
  // The task stays pending while the sheet is open. Done completes it with the edited plan, and
  // closing the sheet any other way completes it with an empty optional, so a test must check
  // done() before reading it.
  Task<std::optional<PortPlan>> openSheet(ProtocolKind kind, std::size_t index) {
    Task<std::optional<PortPlan>> shown = showPortEditSheet(*home, seededPlan(), kind, index);
    settle();
    return shown;
  }
  // The status block resizes over a short animation: wait for it to end, as a user would before
  // tapping what it shows.
  void type(const char* key, const std::string& text) {
    tester.enterText(Key(key), text);
    ASSERT_TRUE(tester.pumpAndSettle());
  }
  // ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper: the
  // calling test goes on to its next line.
  void tapAndPump(const char* key) {
    tester.tap(Key(key));
    ASSERT_TRUE(tester.pumpAndSettle());
  }
  bool doneEnabled() { return tester.isEnabled(Key("sheet-done")); }
  // False when the element is missing as well as when its text lacks the part, so a failed check
  // can mean either.
  bool contains(const char* key, const std::string& part) {
    return shows(key) && textOf(key).find(part) != std::string::npos;
  }
};

TEST_F(PortSheetTest, AnEmptyFieldOrTheCurrentPortCannotBeSaved) {
  // The premium protocol has no second slot in the seeded plan. The sheet therefore opens to add a
  // port: the field is empty, no status is shown and Done waits for input.
  Task<std::optional<PortPlan>> extra = openSheet(ProtocolKind::kestrix, 1);
  EXPECT_EQ(textOf("port-field"), "");
  EXPECT_FALSE(shows("port-status"));
  EXPECT_FALSE(doneEnabled());
  EXPECT_TRUE(tester.exists(byText("TCP")));
  EXPECT_TRUE(shows("port-chip-2087"));  // the premium protocol's chips
  MyNavigator::pop(*home);
  settle();
  ASSERT_TRUE(extra.done());
  // An empty result is how the caller tells a cancelled sheet from an edited plan.
  EXPECT_FALSE(extra.get().has_value());

  // An existing slot opens with its own port filled in. Leaving 8443 as it is would change
  // nothing, so Done stays off until the number differs.
  Task<std::optional<PortPlan>> vless = openSheet(ProtocolKind::vless, 0);
  EXPECT_EQ(textOf("port-field"), "8443");
  EXPECT_TRUE(contains("port-status", tr("ports_st_same")));
  EXPECT_FALSE(doneEnabled());
  tapAndPump("port-chip-2083");  // a free popular port
  EXPECT_EQ(textOf("port-field"), "2083");
  EXPECT_TRUE(contains("port-status", tr("ports_st_free")));
  EXPECT_TRUE(doneEnabled());
  MyNavigator::pop(*home);
  settle();
}

TEST_F(PortSheetTest, AFixedOtherSlotOffersOnlyAnotherPort) {
  Task<std::optional<PortPlan>> shown = openSheet(ProtocolKind::vless, 0);
  // 8388 belongs to Shadowsocks, whose slot is fixed. Swapping, moving or choosing a port by hand
  // would each change that slot, so the one way out is a different port for vless.
  type("port-field", "8388");
  EXPECT_TRUE(shows("fix-other"));
  EXPECT_TRUE(tester.exists(byText(tr("ports_st_locked_conflict", {{"name", kShadowsocks}}))));
  for (const char* key : {"fix-swap", "fix-move", "fix-manual"}) EXPECT_FALSE(shows(key)) << key;
  EXPECT_FALSE(doneEnabled());
  tapAndPump("fix-other");
  // Which port is offered is left open; it must only differ from 8388 and be free, so that Done
  // becomes available without another choice.
  EXPECT_NE(textOf("port-field"), "8388");
  EXPECT_TRUE(contains("port-status", tr("ports_st_free")));
  EXPECT_TRUE(doneEnabled());
  MyNavigator::pop(*home);
  settle();
}

TEST_F(PortSheetTest, ASwapEnablesDoneUntilTheNextEdit) {
  Task<std::optional<PortPlan>> shown = openSheet(ProtocolKind::vless, 0);
  // 9000 is held by VMess in a slot that may change, so the conflict can be solved on the other
  // side. Done stays off until one of the fixes is chosen.
  type("port-field", "9000");
  ASSERT_TRUE(shows("fix-swap"));
  EXPECT_FALSE(doneEnabled());
  tapAndPump("fix-swap");
  EXPECT_TRUE(doneEnabled());
  // 90001 is above 65535 and so is no valid port. The detour also shows that the swap belongs to
  // the exact edit it was chosen for: typing 9000 again brings the conflict back with no fix
  // selected.
  type("port-field", "90001");
  EXPECT_FALSE(doneEnabled());
  type("port-field", "9000");
  EXPECT_FALSE(doneEnabled());  // the choice went with the edit
  tapAndPump("fix-swap");
  tapAndPump("sheet-done");
  settle();
  ASSERT_TRUE(shown.done());
  const PortPlan plan = *shown.get();
  // The two slots trade ports: vless goes from 8443 to 9000 and VMess from 9000 to 8443, so both
  // numbers stay in use exactly once.
  EXPECT_EQ(plan.of(ProtocolKind::vless).slots[0].port, 9000);
  EXPECT_EQ(plan.of(ProtocolKind::vmess).slots[0].port, 8443);
}

TEST_F(PortSheetTest, AManualPortIsCheckedAgainstTheOtherProtocols) {
  Task<std::optional<PortPlan>> shown = openSheet(ProtocolKind::vless, 0);
  // Vless takes 9000 from VMess, and the manual field asks for the port VMess gets instead.
  type("port-field", "9000");
  tapAndPump("fix-manual");
  ASSERT_TRUE(shows("manual-field"));
  EXPECT_EQ(textOf("manual-line"), tr("ports_sheet_hint"));
  // The replacement is checked against the whole plan and not just the two protocols in conflict,
  // so the fixed Shadowsocks port is refused here too.
  type("manual-field", "8388");
  EXPECT_EQ(textOf("manual-line"),
            tr("ports_fix_manual_taken", {{"port", "8388"}, {"name", kShadowsocks}}));
  EXPECT_FALSE(doneEnabled());
  // 9000 is the port VMess is giving up, so entering it again would leave the conflict as it was.
  type("manual-field", "9000");
  EXPECT_EQ(textOf("manual-line"), tr("ports_st_same"));
  EXPECT_FALSE(doneEnabled());
  // 9100 is unused, so the line turns to the free message and names VMess, the protocol that will
  // move there.
  type("manual-field", "9100");
  EXPECT_EQ(textOf("manual-line"),
            tr("ports_fix_manual_free", {{"port", "9100"}, {"name", kVmess}}));
  EXPECT_TRUE(doneEnabled());
  tapAndPump("sheet-done");
  settle();
  ASSERT_TRUE(shown.done());
  EXPECT_EQ(shown.get()->of(ProtocolKind::vmess).slots[0].port, 9100);
}

// Relative luminance of a colour with channels from 0 to 1. Channels are made linear before
// weighting, because stored values are not proportional to light: 0.5 becomes about 0.214. Black
// gives 0 and white gives 1.
double luminance(Color c) {
  const auto lin = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
// Contrast ratio from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05). The
// lighter colour goes on top whichever argument it is, so the order of the arguments doesn't
// matter.
double contrast(Color a, Color b) {
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Both digit fields read clearly on their fill and sit in one outline, the field's own, which
// takes the status colour.
TEST_F(PortSheetTest, TheDigitFieldsAreReadableInASingleOutline) {
  Task<std::optional<PortPlan>> shown = openSheet(ProtocolKind::vless, 0);
  type("port-field", "9000");
  tapAndPump("fix-manual");
  type("manual-field", "9100");
  // The expected outline follows the state set up above: 9000 is in conflict, so the port field is
  // amber, and 9100 is free, so the manual field is green.
  const struct {
    const char* key;
    Color frame;
  } fields[] = {{"port-field", ports_ui::kAmber}, {"manual-field", ports_ui::kGreen}};
  for (const auto& [key, frame] : fields) {
    const Rect text = tester.textRectOf(Key(key));
    // Collects the bordered boxes that enclose the field's text. A second outline drawn by an
    // inner or outer box would show up here as a second entry.
    std::vector<BoxDecoration> around;
    for (Element* e : tester.findAll(byType<DecoratedBoxWidget>())) {
      const auto* box = e->widget().as<DecoratedBoxWidget>();
      if (box->decoration.border.width <= 0) continue;
      // The boxes carry no key to look them up by, so the finder matches this one element by its
      // address.
      const Rect r = tester.rectOf(Finder("box", [e](const Element& x) { return &x == e; }));
      const bool holdsText = r.left() <= text.left() && r.right() >= text.right() &&
                             r.top() <= text.top() && r.bottom() >= text.bottom();
      // The width limit leaves out the large containers that also enclose the field. For text 100
      // wide, a box counts only when it is narrower than 220.
      if (holdsText && r.width < text.width + 120) around.push_back(box->decoration);
    }
    ASSERT_EQ(around.size(), 1u) << key;
    EXPECT_EQ(around[0].border.color, frame) << key;
    // The fill and the text colour are optional, so both are asserted before the contrast below
    // reads them.
    ASSERT_TRUE(around[0].color) << key;
    const auto* field = tester.find(Key(key))->widget().as<TextFieldWidget>();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->o.style.color) << key;
    // 4.5 is the usual minimum contrast for normal-size text.
    EXPECT_GE(contrast(*field->o.style.color, *around[0].color), 4.5) << key;
  }
  MyNavigator::pop(*home);
  settle();
}

TEST_F(PortSheetTest, DoneWithMoveOtherMovesBothSlots) {
  Task<std::optional<PortPlan>> shown = openSheet(ProtocolKind::vless, 0);
  type("port-field", "9000");
  tapAndPump("fix-move");
  EXPECT_TRUE(doneEnabled());
  tapAndPump("sheet-done");
  settle();
  ASSERT_TRUE(shown.done() && shown.get());
  const PortPlan plan = *shown.get();
  EXPECT_EQ(plan.of(ProtocolKind::vless).slots[0].port, 9000);
  // The replacement port is chosen by the sheet, so only its limits are checked: 9000 now belongs
  // to vless, and 8443 would mean a swap took place instead of a move.
  const int64_t moved = plan.of(ProtocolKind::vmess).slots[0].port;
  EXPECT_NE(moved, 9000);
  EXPECT_NE(moved, 8443);
  // One difference for each of the two slots; a third would mean that the move touched an
  // unrelated one.
  EXPECT_TRUE(plan.diff(seededPlan()).size() == 2);
}

TEST(PortsElements, BadgeTextIsSizedByItsLength) {
  // The expected sizes are fixed shares of the badge's 44: 44 × 0.34 = 14.96 and 44 × 0.42 =
  // 18.48.
  EXPECT_DOUBLE_EQ(ports_ui::badgeFontSize(ports_ui::badgeText(ProtocolKind::wireguard), 44),
                   14.96);
  EXPECT_DOUBLE_EQ(ports_ui::badgeFontSize(ports_ui::badgeText(ProtocolKind::vless), 44), 18.48);
  EXPECT_EQ(ports_ui::badgeText(ProtocolKind::vmess), "Vm");
}

TEST_F(PortsTest, EveryProtocolHasADescription) {
  // Walks the enum by index, which needs its values to run from 0 without gaps. A new protocol is
  // covered as soon as the count includes it.
  for (std::size_t i = 0; i < kProtocolKindCount; ++i) {
    const std::string key = ports_ui::descriptionKey(static_cast<ProtocolKind>(i));
    // A key with no text comes back unchanged, so a result that differs from the key shows that a
    // text exists.
    EXPECT_NE(tr(key), key);
  }
}

TEST_F(PortsTest, APrimaryButtonWithoutAnActionIsDimmedAndInert) {
  int taps = 0;
  // The second button has an action and acts as the control: it shows that a tap does reach a
  // button in this layout, so zero taps on the first one means that button is inert.
  tester.pumpWidget(Column(
      {ports_ui::PrimaryButton({.key = Key("off"), .label = "Off"}),
       ports_ui::PrimaryButton({.key = Key("on"), .label = "On", .onPressed = [&] { ++taps; }})}));
  tester.tap(Key("off"));
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(tester.isEnabled(Key("off")));
  EXPECT_LT(tester.opacityOf(Key("off")), 1.0);
  tester.tap(Key("on"));
  EXPECT_EQ(taps, 1);
}

// ---- the protocol detail page ----

class DetailTest : public PortsTest {
 protected:
  // Opens the page with the counting drop and reconnect operations, so tests can see each effect
  // on the connection. The task completes when the page closes and holds the plan in a std::any.
  // Without loadAwg the page gets no masking reader, which only the masking test supplies.
  Task<std::any> openDetail(ProtocolKind kind, PortPlan plan, std::string id,
                            decltype(ProtocolDetailArgs::loadAwg) loadAwg = nullptr) {
    Task<std::any> shown =
        MyNavigator::pushToRightRaw(*home, kProtocolDetailRoute,
                                    MakeProtocolDetailPage({.kind = kind,
                                                            .plan = std::move(plan),
                                                            .serviceId = std::move(id),
                                                            .kestrixExtraSupported = true,
                                                            .loadAwg = loadAwg,
                                                            .dropCache = countDrop,
                                                            .reconnect = countPortReconnect}));
    settle();
    tester.pump();  // its loads read the local stores, which answer at once
    return shown;
  }
  // Uses the reconnect as the sign that a change has been carried through. It fits only taps that
  // lead to one: any other tap would run into the wait's limit and fail with the key in the
  // message.
  void tapAndWait(const std::string& key) {
    const int before = portReconnects;
    tester.tap(Key(key));
    ASSERT_TRUE(until([&] { return portReconnects > before; })) << key;
    settle();
  }
  std::string poolTag() { return textOf("kestrix-pool-tag"); }
};

TEST_F(DetailTest, ThePoolMovesBetweenDefaultCustomAndPortTwentyTwoOnly) {
  // The pool and the override are stored per service id, so an id of its own keeps this test clear
  // of settings made in the others.
  const std::string id = "pool-1";
  Task<std::any> shown = openDetail(ProtocolKind::kestrix, seededPlan(), id);
  EXPECT_EQ(poolTag(), tr("ports_default"));
  EXPECT_FALSE(shows("kestrix-pool-all"));
  tapAndWait("kestrix-pool-port-2083");
  EXPECT_EQ(poolTag(), tr("ports_custom"));
  EXPECT_TRUE(shows("kestrix-pool-all"));
  EXPECT_EQ(drops, 1);

  // Turning every remaining port off leaves port 22 only.
  for (int port : {2087, 2096, 8443, 8880, 24443, 44443})
    tapAndWait("kestrix-pool-port-" + std::to_string(port));
  // The pool has seven ports: 2083 went first and the loop removed the other six. An empty choice
  // is not kept as a custom pool but becomes the port 22 mode.
  EXPECT_TRUE(KestrixApi::isKestrixOnlyPort22(id));
  EXPECT_EQ(poolTag(), tr("ports_kestrix_only22_tag"));
  EXPECT_EQ(textOf("kestrix-pool-body"), tr("ports_kestrix_only22_body"));
  EXPECT_TRUE(KestrixApi::getKestrixActiveFallbackPorts(id).empty());

  // Going back to several ports brings back the full pool and not the last custom choice, so the
  // tag reads default again.
  tapAndWait("kestrix-mode-multi");
  EXPECT_EQ(KestrixApi::getKestrixActiveFallbackPorts(id), kestrixPortPool());
  EXPECT_EQ(poolTag(), tr("ports_default"));

  // Tapping a port in the port 22 mode leaves that mode and switches on this port alone, which
  // gives {8880} and not the pool without 8880.
  tapAndWait("kestrix-mode-only22");
  tapAndWait("kestrix-pool-port-8880");
  EXPECT_FALSE(KestrixApi::isKestrixOnlyPort22(id));
  EXPECT_EQ(KestrixApi::getKestrixActiveFallbackPorts(id), std::vector<int>{8880});
  tapAndWait("kestrix-pool-all");
  EXPECT_EQ(KestrixApi::getKestrixActiveFallbackPorts(id), kestrixPortPool());

  tester.backButton();
  settle();
  ASSERT_TRUE(shown.done());
  // The pointer form of any_cast gives null for another type or an empty value, where the value
  // form would throw.
  ASSERT_NE(std::any_cast<PortPlan>(&shown.get()), nullptr);  // back hands the plan back
}

TEST_F(DetailTest, RemovingTheExtraPortClearsTheOverrideAndRestoresTheDefaults) {
  const std::string id = "extra-1";
  // Stored override and plan must start out in agreement, both at 8443, so that the removal has
  // something to clear in each of them.
  KestrixApi::setKestrixPortOverride(id, std::string("8443"));
  const PortPlan plan =
      seededPlan(withSlots(portsProtocols(), "kestrix", {slotJson(443), slotJson(8443)}));
  Task<std::any> shown = openDetail(ProtocolKind::kestrix, plan, id);
  ASSERT_TRUE(shows("kestrix-extra-pill"));
  EXPECT_EQ(textOf("kestrix-extra-tag"), tr("ports_custom"));
  tester.tap(Key("remove-slot-1"));
  settle();
  // Checked while the page is still open: the override goes with the removal itself and doesn't
  // wait for the plan to be handed back.
  EXPECT_FALSE(KestrixApi::getKestrixPortOverride(id).has_value());
  EXPECT_EQ(textOf("kestrix-extra-tag"), tr("ports_kestrix_extra_none"));
  // The empty slot keeps its edit button, so an extra port can be added again.
  EXPECT_TRUE(shows("edit-slot-1"));
  tester.tap(Key("detail-back"));
  settle();
  ASSERT_TRUE(shown.done());
  const PortPlan* back = std::any_cast<PortPlan>(&shown.get());
  ASSERT_NE(back, nullptr);
  // Only 443 is left, which is the protocol's default, so it no longer counts as custom.
  EXPECT_FALSE(back->of(ProtocolKind::kestrix).isCustom());
}

TEST_F(DetailTest, AnEditedPremiumExtraPortSetsTheOverride) {
  const std::string id = "extra-2";
  Task<std::any> shown = openDetail(ProtocolKind::kestrix, seededPlan(), id);
  // The slot is still empty, so this opens the sheet from the page in order to add a port. Its
  // result must reach the page's plan and the stored override.
  tester.tap(Key("edit-slot-1"));
  settle();
  tester.enterText(Key("port-field"), "8880");
  tester.pump();
  tester.tap(Key("sheet-done"));
  settle();
  EXPECT_EQ(KestrixApi::getKestrixPortOverride(id), std::optional<std::string>("8880"));
  EXPECT_TRUE(shows("remove-slot-1"));
  tester.backButton();
  settle();
  ASSERT_TRUE(shown.done());
  // The added port makes a second slot next to 443, and the plan handed back contains it.
  EXPECT_EQ(std::any_cast<PortPlan>(shown.get()).of(ProtocolKind::kestrix).slots.size(), 2u);
}

TEST_F(DetailTest, SlotCardsNameTheirTransportsAndLockFixedSlots) {
  Task<std::any> vless = openDetail(ProtocolKind::vless, seededPlan(), "cards-1");
  EXPECT_NE(textOf("port-card-0").find(tr("ports_port_title") + " · TCP"), std::string::npos);
  EXPECT_TRUE(shows("edit-slot-1"));
  tester.backButton();
  settle();
  // A fixed slot gets no edit button, and its card shows the locked note in place of the default
  // tag.
  Task<std::any> locked = openDetail(ProtocolKind::shadowsocks, seededPlan(), "cards-1");
  EXPECT_FALSE(shows("edit-slot-0"));
  EXPECT_NE(textOf("port-card-0").find(tr("ports_ikev2_locked")), std::string::npos);
  EXPECT_EQ(textOf("port-card-0").find(tr("ports_default")), std::string::npos);
  tester.backButton();
  settle();
}

int awgReads = 0;
// Stands in for the masking parameters' loader. It counts its reads, and its jc of 7 lets the test
// recognise the value in the form.
Task<DataOrFailure<QuelvoAWGParams>> customAwg(std::string) {
  ++awgReads;
  QuelvoAWGParams p;
  p.jc = 7;
  p.isCustom = true;
  co_return DataOrFailure<QuelvoAWGParams>::data(p);
}

TEST_F(DetailTest, TheMaskingPageReadsThroughTheOperationsThePageWasGiven) {
  // The counter lives at file level and outlasts a single test, so it is reset before use.
  awgReads = 0;
  json protocols = portsProtocols();
  protocols.push_back({{"protocol", "quelvo"}, {"slots", {slotJson(51821, {"udp"})}}});
  Task<std::any> shown =
      openDetail(ProtocolKind::quelvo, seededPlan(protocols), "mask-1", customAwg);
  // The reads are counted in three steps: one by the detail page when it opens, one by the masking
  // page, and one by the detail page after that page closes, so it shows what may have been
  // changed there.
  ASSERT_TRUE(until([&] { return awgReads == 1; }));
  tester.tap(Key("mask-advanced"));
  settle();
  ASSERT_TRUE(until([&] { return shows("quelvo-awg-field-jc"); }));
  EXPECT_EQ(tester.textOf(Key("quelvo-awg-field-jc")), "7");
  EXPECT_EQ(awgReads, 2);
  tester.backButton();
  settle();
  EXPECT_TRUE(until([&] { return awgReads == 3; }));  // read again once the page is closed
  tester.backButton();
  settle();
}

// ---- the settings row ----

class EntryTest : public PortsTest {
 protected:
  // The constructor runs before SetUp and before the test body, so the seams are in place by the
  // time the row is built and starts its first load.
  EntryTest() { installProtocolPortsSeams(); }
};

TEST_F(EntryTest, TheRowCountsOfferedCustomProtocolsAndApplyingWins) {
  // Vless and VMess are both custom and offered. Lightway, added below, is custom too (1444
  // against its default 1443) but not offered, so the row must say 2 and not 3.
  json protocols =
      withSlots(protocolPortsSheetsCustomVless(), "vmess", json::array({slotJson(9001)}));
  protocols.push_back({{"protocol", "lightway"},
                       {"defaults", {slotJson(1443)}},
                       {"slots", {slotJson(1444)}},
                       {"offered", false}});
  // The row's first load, the page's load, then the row's reload after the page closed.
  serve({portsState(protocols), portsState(protocols), portsState(protocols, true, false)});
  openPage(serverService("7"));
  ASSERT_TRUE(until([&] { return shows("ports-entry-status"); }));
  EXPECT_EQ(textOf("ports-entry-status"), tr("ports_entry_custom", {{"n", "2"}}));
  EXPECT_EQ(gets(), 1u);

  tester.tap(Key("open-protocol-ports"));
  settle();
  EXPECT_EQ(topRoute(), kProtocolPortsRoute);
  EXPECT_EQ(textOf("ports-subtitle"), "Norway · 10.1.2.3");
  // Waits for the request and for the list, since the request is counted before its answer has
  // been drawn.
  ASSERT_TRUE(until([&] { return gets() == 2 && shows("proto-vless"); }));
  MyNavigator::pop(*home);
  // The same two custom protocols are in this reply, but it also says that the server is applying,
  // and that status takes the place of the count.
  ASSERT_TRUE(until([&] { return text("ports-entry-status") == tr("ports_entry_applying"); }));
  EXPECT_EQ(gets(), 3u);
  // The row only displays the applying state: its reload must not claim the service for a
  // confirmation loop.
  EXPECT_TRUE(protocolPortsConfirming().empty());
}

}  // namespace
}  // namespace quelvo::testing
