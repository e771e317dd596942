// The port plan as read from the backend, its differences and update body, the move rules and
// the masking parameters' reading and validation.
#include "models/protocol_ports.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/protocol_ports/port_plan.h"
#include "features/protocol_ports/protocol_ports_strings.h"
#include "models/quelvo_awg_params.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

// extra is merged last, so a field in it replaces a port or protos given before. Types are left to
// the caller, which lets tests pass ports as text or doubles.
json slot(json port, json protos, json extra = json::object()) {
  json s = {{"port", std::move(port)}, {"protos", std::move(protos)}};
  s.update(extra);
  return s;
}

// extra lands beside protocols at the top level, not inside an entry. protocols isn't checked, so
// a test can pass something that is no list.
ProtocolPortsState read(json protocols, json extra = json::object()) {
  json data = {{"protocols", std::move(protocols)}};
  data.update(extra);
  return ProtocolPortsState::fromJson(data);
}

TEST(ProtocolPortsReadTest, ProtocolsAndSlotsReadLeniently) {
  // The input mixes spellings on purpose: ports as text ("8443") and as doubles (443.0),
  // transports as a list or one string, in upper case or with spaces around them. Entries that
  // can't be used are dropped one by one and don't fail the whole read.
  const auto state = read(
      json::array({
          {{"protocol", "vless"}, {"slots", {slot("8443", "TCP+UDP")}}},
          {{"protocol", "trojan"}, {"slots", {slot(443, {"tcp"})}}},
          {{"slots", {slot(443, {"tcp"})}}},
          {{"protocol", "ikev2"}, {"slots", json::array()}, {"defaults", json::array()}},
          {{"protocol", "kestrix"},
           {"defaults", {slot(443, {"tcp"}, {{"fixed", false}}), slot(2083, {"tcp"})}},
           {"slots", {slot(443.0, {"tcp"}, {{"fixed", true}})}}},
          {{"protocol", "wireguard"},
           {"defaults", {slot(51820, "udp tcp", {{"end", 51000}})}},
           {"fallback", {"1194", 51820.0, "x"}},
           {"offered", nullptr}},
          {{"protocol", "lightway"}, {"slots", {slot(1443, {" UDP "})}}, {"offered", false}},
          {{"protocol", "hysteria"}, {"slots", {slot(443, {"quic"}), slot(444, json::array())}}},
      }),
      {{"kestrix_extra_supported", true}, {"applying", "true"}, {"active", "false"}});
  ASSERT_EQ(state.plan.protocols.size(), 4u);  // trojan, no name, empty and quic-only dropped
  // The plan has its own order of kinds: vless was sent first, yet kestrix leads.
  EXPECT_EQ(state.plan.protocols[0].kind, ProtocolKind::kestrix);
  EXPECT_EQ(state.plan.protocols[1].kind, ProtocolKind::vless);
  EXPECT_EQ(state.plan.protocols[2].kind, ProtocolKind::wireguard);
  EXPECT_EQ(state.plan.protocols[3].kind, ProtocolKind::lightway);
  EXPECT_TRUE(state.kestrixExtraSupported);
  // Text isn't taken for a flag: "true" leaves applying off, and "false" leaves active unset,
  // which is not the same as false.
  EXPECT_FALSE(state.applying);
  EXPECT_FALSE(state.active.has_value());

  const ProtocolPorts& kestrix = state.plan.of(ProtocolKind::kestrix);
  EXPECT_TRUE(kestrix.slots[0].fixed);
  EXPECT_EQ(kestrix.slots[0].port, 443);
  EXPECT_TRUE(kestrix.defaults[0].fixed) << "a default takes the current slot's flag";
  EXPECT_FALSE(kestrix.isCustom()) << "fewer slots than defaults is not custom";
  EXPECT_TRUE(kestrix.recommended);

  const ProtocolPorts& vless = state.plan.of(ProtocolKind::vless);
  EXPECT_EQ(vless.slots[0].port, 8443);
  EXPECT_EQ(vless.slots[0].protoLabel(), "UDP + TCP");
  // No defaults were sent for vless, so its slots stand in for them and the entry can't count as
  // custom.
  EXPECT_EQ(vless.defaults, vless.slots);
  EXPECT_FALSE(vless.isCustom());

  // The reverse case: wireguard came with defaults alone, and its slots are taken from them. The
  // end of 51000 lies below 51820 and is raised to it. In the fallback list "1194" is read as a
  // number, 51820.0 becomes a whole one and "x" is left out.
  const ProtocolPorts& wireguard = state.plan.of(ProtocolKind::wireguard);
  EXPECT_EQ(wireguard.slots[0].end, 51820) << "an end below the port is a single port";
  EXPECT_EQ(wireguard.fallback, (std::vector<int64_t>{1194, 51820}));
  // A null offered reads like an absent one, as true; lightway's explicit false is kept.
  EXPECT_TRUE(wireguard.offered);
  EXPECT_FALSE(wireguard.recommended);
  EXPECT_FALSE(state.plan.of(ProtocolKind::lightway).offered);
  EXPECT_EQ(state.plan.of(ProtocolKind::lightway).slots[0].protoLabel(), "UDP");

  EXPECT_TRUE(read(json::array(), {{"active", true}}).active.value());
  // A wrong type in place of the list gives an empty plan instead of an exception.
  EXPECT_TRUE(read("not a list").plan.protocols.empty());
}

// A kind sent twice keeps its first entry, so the plan has no differences from itself.
TEST(ProtocolPortsReadTest, AKindSentTwiceKeepsItsFirstEntry) {
  // The two quelvo entries differ in length, so the slot count tells what was kept: one slot for
  // the first entry, two for the second, three for both merged.
  const auto state = read(json::array({
      {{"protocol", "quelvo"}, {"slots", {slot(51819, "udp")}}},
      {{"protocol", "kestrix"}, {"slots", {slot(443, {"tcp"})}}},
      {{"protocol", "quelvo"}, {"slots", {slot(51819, "udp"), slot(8000, "tcp+udp")}}},
  }));
  ASSERT_EQ(state.plan.protocols.size(), 2u);
  EXPECT_EQ(state.plan.protocols[0].kind, ProtocolKind::kestrix);
  EXPECT_EQ(state.plan.of(ProtocolKind::quelvo).slots.size(), 1u);
  EXPECT_TRUE(state.plan.diff(state.plan).empty());
}

TEST(ProtocolPortsReadTest, TransportWordsAndLabels) {
  for (const json& protos : {json("TCP+UDP"), json("tcp,udp"), json("udp tcp")}) {
    const auto s = _slot(slot(1, protos));
    ASSERT_TRUE(s) << protos;
    EXPECT_TRUE(s->has(PortProto::tcp) && s->has(PortProto::udp)) << protos;
  }
  const auto range = _slot(slot(5000, {"tcp"}, {{"end", 5010}}));
  EXPECT_EQ(range->portLabel(), "5000\u20135010");
  EXPECT_EQ(_slot(slot(22, "tcp"))->portLabel(), "22");
  // A port that can't be read as a number gives no slot at all, so the optional has to be tested
  // before use.
  EXPECT_FALSE(_slot(slot("x", "tcp")));
}

// A plan of two vless slots and one quelvo slot, loaded and then edited.
PortPlan twoSlotPlan() {
  // vless starts at its defaults, so one edit is the sole difference. The quelvo slot is off its
  // default, 51821 against 51820, but fixed; the exact comparisons of the update body would show a
  // quelvo:0 key if it were sent.
  return read(json::array({
                  {{"protocol", "vless"},
                   {"defaults", {slot(8443, {"tcp"}), slot(2053, {"tcp"})}},
                   {"slots", {slot(8443, {"tcp"}), slot(2053, {"tcp"})}}},
                  {{"protocol", "quelvo"},
                   {"defaults", {slot(51820, {"udp"})}},
                   {"slots", {slot(51821, {"udp"}, {{"fixed", true}})}}},
              }))
      .plan;
}

TEST(ProtocolPortsBodyTest, DifferencesAndUpdateBody) {
  const PortPlan loaded = twoSlotPlan();
  const ProtocolPorts& vless = loaded.of(ProtocolKind::vless);

  // Back to default sends no key; a move sends its first port.
  PortPlan moved = loaded.replace(vless.withSlot(0, vless.slots[0].moveTo(9443)));
  // The body is compared whole, so a key too many fails as well. Slot 0 goes from 8443 to 9443,
  // and the untouched slot 1 at 2053 is left out.
  EXPECT_EQ(protocolPortsBody(moved, loaded), (std::map<std::string, int64_t>{{"vless:0", 9443}}));
  PortPlan back = moved.replace(moved.of(ProtocolKind::vless).withSlot(0, vless.slots[0]));
  EXPECT_TRUE(protocolPortsBody(back, loaded).empty());
  EXPECT_TRUE(back.diff(loaded).empty());

  // A removed slot: one removal change and "vless:1": 0; fixed slots never go out.
  ProtocolPorts one = vless;
  // Dropping the last slot leaves the index of the first alone, so the missing one is reported as
  // vless:1, with port 0 as the mark for removal.
  one.slots.pop_back();
  PortPlan removed = loaded.replace(one);
  const auto changes = removed.diff(loaded);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].before && !changes[0].after);
  EXPECT_EQ(protocolPortsBody(removed, loaded), (std::map<std::string, int64_t>{{"vless:1", 0}}));

  // A flag alone is no change.
  ProtocolPorts flagged = vless;
  flagged.slots[0].fixed = true;
  EXPECT_TRUE(loaded.replace(flagged).diff(loaded).empty());
  EXPECT_EQ(flagged.slots[0], vless.slots[0]);

  // An extra slot beyond the defaults is custom and is sent.
  PortPlan added = loaded.replace(vless.withSlot(5, _slot(slot(3000, {"tcp"})).value()));
  EXPECT_TRUE(added.of(ProtocolKind::vless).isCustom());
  // Index 5 is past the end of the two slots, so the new slot was appended as number 2 and left no
  // gap.
  EXPECT_EQ(protocolPortsBody(added, loaded).at("vless:2"), 3000);
  EXPECT_FALSE(added.diff(loaded)[0].before);
  EXPECT_FALSE(added.resetAll().of(ProtocolKind::vless).isCustom());
}

// The plan the move rules are checked against.
PortPlan rulesPlan() {
  // The entries are picked for the rules: quelvo 8000 uses both transports and 1194 is a fallback,
  // vless 10000 to 10010 is a range, wireguard 7000 is fixed and lightway isn't offered. Changing
  // a port or flag here shifts expected results in the two tests that use this plan.
  return read(json::array({
                  {{"protocol", "kestrix"}, {"slots", {slot(443, {"tcp"})}}},
                  {{"protocol", "quelvo"},
                   {"slots", {slot(51820, {"udp"}), slot(8000, {"tcp", "udp"})}},
                   {"fallback", {1194}}},
                  {{"protocol", "vless"},
                   {"slots", {slot(8443, {"tcp"}), slot(10000, {"tcp"}, {{"end", 10010}})}}},
                  {{"protocol", "wireguard"}, {"slots", {slot(7000, {"udp"}, {{"fixed", true}})}}},
                  {{"protocol", "lightway"}, {"slots", {slot(6000, {"tcp"})}}, {"offered", false}},
              }))
      .plan;
}

PortCheck refusedBy(PortRefusal reason, std::optional<std::string> service = std::nullopt) {
  return {PortRefused{reason, std::move(service)}};
}

TEST(PortPlanCheckTest, MovesAgainstTheRules) {
  const PortPlan plan = rulesPlan();
  const auto udpSlot = std::pair{ProtocolKind::quelvo, std::size_t{0}};
  const auto tcpSlot = std::pair{ProtocolKind::kestrix, std::size_t{0}};
  const auto range = std::pair{ProtocolKind::vless, std::size_t{1}};
  // kestrix has one slot, so index 1 stands for a slot still being added. It has no port yet,
  // which is why port 0 counts as unchanged for it and as out of range for slot 0.
  const auto added = std::pair{ProtocolKind::kestrix, std::size_t{1}};
  // Many results depend on transport: 1080 is refused for tcp and free for udp, 1195 the other way
  // round, and 8082 is refused for both. The range fails at 65530 because its width of 10 would
  // end it at 65540, above 65535. Moving to lightway's 6000 is a refusal and not a conflict,
  // because that protocol isn't offered.
  struct Row {
    std::pair<ProtocolKind, std::size_t> slot;
    int64_t port;
    PortCheck expected;
  } rows[] = {
      {tcpSlot, 443, {PortUnchanged{}}},
      {added, 0, {PortUnchanged{}}},
      {tcpSlot, 0, refusedBy(PortRefusal::outOfRange)},
      {tcpSlot, 65535, {PortFree{}}},
      {tcpSlot, 65536, refusedBy(PortRefusal::outOfRange)},
      {range, 65530, refusedBy(PortRefusal::outOfRange)},
      {tcpSlot, 22, refusedBy(PortRefusal::ssh)},
      {udpSlot, 22, refusedBy(PortRefusal::system)},
      {udpSlot, 53, refusedBy(PortRefusal::dns)},
      {tcpSlot, 80, {PortFree{}}},
      {tcpSlot, 853, {PortFree{}}},
      {tcpSlot, 1023, refusedBy(PortRefusal::system)},
      {tcpSlot, 444, refusedBy(PortRefusal::system, "openconnect")},
      {tcpSlot, 1080, refusedBy(PortRefusal::system, "socks5")},
      {udpSlot, 1080, {PortFree{}}},
      {udpSlot, 1195, refusedBy(PortRefusal::system, "softether")},
      {tcpSlot, 1195, {PortFree{}}},
      {udpSlot, 8082, refusedBy(PortRefusal::system, "outline")},
      {tcpSlot, 8082, refusedBy(PortRefusal::system, "outline")},
      {range, 20, refusedBy(PortRefusal::system)},  // first port 20, not ssh at 22
      {range, 9998, refusedBy(PortRefusal::system, "v2ray")},
      {tcpSlot, 6000, refusedBy(PortRefusal::system, "Lightway")},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(plan.check(row.slot.first, row.slot.second, row.port), row.expected)
        << wireKey(row.slot.first) << ":" << row.slot.second << " -> " << row.port;
  }
}

TEST(PortPlanCheckTest, ConflictsAndTheirFixes) {
  const PortPlan plan = rulesPlan();
  // A UDP slot on another protocol's fallback port; a TCP-only slot there is free.
  EXPECT_EQ(plan.check(ProtocolKind::vless, 0, 1194), (PortCheck{PortFree{}}));
  // A copy of the vless entry with slot 0 switched to udp. Port 1194 now clashes, and the conflict
  // names quelvo and offers neither a swap nor a move.
  ProtocolPorts udpVless = plan.of(ProtocolKind::vless);
  udpVless.slots[0].protos = {PortProto::udp};
  EXPECT_EQ(plan.replace(udpVless).check(ProtocolKind::vless, 0, 1194),
            (PortCheck{PortConflict{true, ProtocolKind::quelvo, 0, std::nullopt, std::nullopt}}));

  // Onto a fixed slot: neither swap nor move.
  const PortCheck fixedCheck = plan.check(ProtocolKind::quelvo, 0, 7000);
  const auto* fixed = fixedCheck.as<PortConflict>();
  ASSERT_TRUE(fixed);
  EXPECT_FALSE(fixed->swapPort || fixed->movePort);

  // TCP-only onto a TCP+UDP slot: no swap; the reverse can swap.
  const PortCheck noSwapCheck = plan.check(ProtocolKind::kestrix, 0, 8000);
  const auto* noSwap = noSwapCheck.as<PortConflict>();
  ASSERT_TRUE(noSwap);
  EXPECT_EQ(noSwap->kind, ProtocolKind::quelvo);
  EXPECT_EQ(noSwap->index, 1u);
  EXPECT_FALSE(noSwap->swapPort);
  EXPECT_EQ(noSwap->movePort, 3478) << "443 is still held by the edited slot in this plan";
  const PortCheck swapCheck = plan.check(ProtocolKind::quelvo, 1, 443);
  const auto* swap = swapCheck.as<PortConflict>();
  ASSERT_TRUE(swap);
  // swapPort is where the other slot would go: the 8000 that the edited quelvo slot gives up.
  EXPECT_EQ(swap->swapPort, 8000);

  const PortPlan swapped = plan.apply(ProtocolKind::quelvo, 1, 443, ConflictFix::swap);
  EXPECT_EQ(swapped.of(ProtocolKind::quelvo).slots[1].port, 443);
  EXPECT_EQ(swapped.of(ProtocolKind::kestrix).slots[0].port, 8000);

  // A slot being added never swaps, and its suggestions start from the TCP list.
  const PortCheck addedConflictCheck = plan.check(ProtocolKind::kestrix, 1, 8443);
  const auto* addedConflict = addedConflictCheck.as<PortConflict>();
  ASSERT_TRUE(addedConflict);
  EXPECT_FALSE(addedConflict->swapPort);
  EXPECT_EQ(plan.suggest(ProtocolKind::kestrix, 1), 2053);

  // Two slots of one protocol conflict with each other; manual moves the other one.
  const PortCheck ownCheck = plan.check(ProtocolKind::vless, 0, 10002);
  // 10002 isn't the start of a slot but lies inside vless slot 1, 10000 to 10010, so the whole
  // span counts as held.
  const auto* own = ownCheck.as<PortConflict>();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->kind, ProtocolKind::vless);
  EXPECT_EQ(own->index, 1u);
  // Asks whether the slot named by *own may go to 30000 when the edited slot takes 10002.
  EXPECT_EQ(plan.checkManual(ProtocolKind::vless, 0, 10002, *own, 30000), (PortCheck{PortFree{}}));
  const PortPlan manual =
      plan.apply(ProtocolKind::vless, 0, 10002, ConflictFix::manual, int64_t{30000});
  EXPECT_EQ(manual.of(ProtocolKind::vless).slots[0].port, 10002);
  EXPECT_EQ(manual.of(ProtocolKind::vless).slots[1].port, 30000);
  EXPECT_EQ(manual.of(ProtocolKind::vless).slots[1].end, 30010) << "the width is kept";
}

TEST(PortPlanCheckTest, RefusalTexts) {
  // A refusal that carries a service gets the texts naming it, whatever its reason field adds;
  // without a service the reason picks the text, as for ssh below.
  const PortRefused service{PortRefusal::system, "v2ray"};
  EXPECT_EQ(refusalTitle(service, "10001").key, "ports_refuse_service");
  EXPECT_EQ(refusalTitle(service, "10001").args,
            (UserText::Args{{"port", "10001"}, {"service", "v2ray"}}));
  EXPECT_EQ(refusalBody(service).key, "ports_refuse_service_body");
  EXPECT_EQ(refusalBody(PortRefused{PortRefusal::ssh, std::nullopt}).key, "ports_refuse_ssh_body");
  EXPECT_EQ(notOfferedServiceName(ProtocolKind::ikev2), "ikev2");
}

TEST(QuelvoAwgParamsTest, ReadingAndWriting) {
  // Unusable values fall back instead of failing: 7.9 is cut to 7, the text "20" is passed over so
  // jmin keeps its default 10, and the absent h4 keeps 4. is_custom given as text reads as false,
  // and so do the two null flags.
  const auto p = QuelvoAWGParams::fromJson({{"jc", 7.9},
                                            {"jmin", "20"},
                                            {"is_custom", "true"},
                                            {"quelvo_awg_active", nullptr},
                                            {"quelvo_awg_applying", nullptr}});
  EXPECT_EQ(p.jc, 7);
  EXPECT_EQ(p.jmin, 10);
  EXPECT_EQ(p.h4, 4);
  EXPECT_FALSE(p.isCustom);
  EXPECT_FALSE(p.quelvoAwgActive);
  EXPECT_FALSE(p.quelvoAwgApplying);
  // quelvo_awg_active is stricter than is_custom: text in it throws, and the API call reports that
  // as a failure naming the field.
  EXPECT_THROW(QuelvoAWGParams::fromJson({{"quelvo_awg_active", "yes"}}), std::invalid_argument);
  // 2^32 - 1 doesn't fit a signed 32-bit integer, so the field has to be wider.
  EXPECT_EQ(QuelvoAWGParams::fromJson({{"h1", 4294967295LL}}).h1, 4294967295LL);
  const auto out = p.toJson();
  // Eleven matches jc, jmin, jmax, s1 to s4 and h1 to h4. jc comes first although h1 would in
  // alphabetical order, so the keys aren't sorted.
  EXPECT_EQ(out.size(), 11u);
  EXPECT_EQ(out.begin().key(), "jc");
  EXPECT_FALSE(out.contains("is_custom"));
}

TEST(QuelvoAwgParamsTest, ValidationOrder) {
  const QuelvoAWGParams base;
  struct Row {
    const char* name;
    QuelvoAWGParams params;
    std::optional<std::string> code;
  };
  // edit works on a fresh copy of the defaults, so a row differs from them just in what it sets
  // and rows don't affect one another.
  auto with = [&](auto edit) {
    QuelvoAWGParams p = base;
    edit(p);
    return p;
  };
  // At several limits the last accepted and the first refused value stand side by side: jc 12 and
  // 13, jmax 1199 and 1200, s1 1051 and 1052, s4 1167 and 1168. Rows rely on the defaults for what
  // they don't set, as where h3 = 1 collides with h1, so changed defaults can change these
  // results.
  const Row rows[] = {
      {"defaults", base, std::nullopt},
      {"jc 0", with([](auto& p) { p.jc = 0; }), "jc_out_of_range"},
      {"jc 12", with([](auto& p) { p.jc = 12; }), std::nullopt},
      {"jc 13", with([](auto& p) { p.jc = 13; }), "jc_out_of_range"},
      {"jmin 0", with([](auto& p) { p.jmin = 0; }), "jmin_out_of_range"},
      {"jmin over jmax", with([](auto& p) { p.jmin = 60; }), "junk_size_invalid"},
      {"jmax 1199", with([](auto& p) { p.jmax = 1199; }), std::nullopt},
      {"jmax 1200", with([](auto& p) { p.jmax = 1200; }), "junk_size_invalid"},
      {"small before large", with([](auto& p) {
         // Two bad values at once show which is reported: s1 is too large and s3 too small, and
         // the small one wins although s1 comes first.
         p.s1 = 2000;
         p.s3 = 11;
       }),
       "header_prefix_too_small"},
      {"s1 1051", with([](auto& p) { p.s1 = 1051; }), std::nullopt},
      {"s1 1052", with([](auto& p) { p.s1 = 1052; }), "header_prefix_too_large"},
      {"s4 1167", with([](auto& p) { p.s4 = 1167; }), std::nullopt},
      {"s4 1168", with([](auto& p) { p.s4 = 1168; }), "header_prefix_too_large"},
      {"same padded size", with([](auto& p) { p.s2 = 68; }), "header_prefix_ambiguous"},
      {"h1 2^32", with([](auto& p) { p.h1 = 4294967296LL; }), "header_magic_out_of_range"},
      {"h1 0", with([](auto& p) { p.h1 = 0; }), std::nullopt},
      {"h1 = h3", with([](auto& p) { p.h3 = 1; }), "header_magic_collision"},
      {"range before collision", with([](auto& p) {
         // Again two: h2 is out of range and h3 equals h1. The range is reported first.
         p.h2 = -1;
         p.h3 = 1;
       }),
       "header_magic_out_of_range"},
  };
  for (const auto& row : rows) EXPECT_EQ(validateQuelvoAWGParams(row.params), row.code) << row.name;
  EXPECT_EQ(quelvoAWGParamsErrorLocalizationKey("jc_out_of_range"),
            "quelvo_awg_error_jc_out_of_range");
  // An unknown code falls back to the general text, so a new validation code needs to be known to
  // this function too.
  EXPECT_EQ(quelvoAWGParamsErrorLocalizationKey("other"), "unexpected_error");
}

}  // namespace
}  // namespace quelvo::testing
