// Saves home_status_art_<phase>.png (every ring design in one phase), home_status_labels.png
// home_status_gear.png, home_status_ring.png and home_status_strips.png in the build folder, with a
// few pixel checks.
#include <gtest/gtest.h>

#include "support/screen_shots.h"
#include "widgets/home/ring/home_ring.h"
#include "widgets/home/status/connect_status_label.h"
#include "widgets/home/status/free_home_strips.h"
#include "widgets/home/status/service_badges.h"
#include "widgets/home/status/vpn_status_art.h"
#include "widgets/home/status/vpn_status_widgets.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

using P = ConnectLabelPhase;
using D = VpnStatusDesign;

// Side of every ring tile. The plain circle that tile() draws follows from it: 112 - 64 = 48
// across, centred, which leaves 32 on each side for the art.
constexpr double kRing = 112;
// Shared by dark(), which paints it, and by the phase test, which looks for it in the picture, so
// the two have to stay the same colour.
constexpr uint32_t kGround = 0x0A1220;

// A Builder is needed because the media data is read from a context. The data is copied and just
// its brightness changed, so the other values stay as the page above gave them. The child is
// captured by value, since the builder runs after dark() has returned.
Widget dark(Widget child) {
  return Builder([child](BuildContext& c) {
    MediaData m = mediaOf(c);
    m.brightness = Brightness::dark;
    return Provide(m, Container({.padding = EdgeInsets::all(8),
                                 .color = Color::rgb(kGround),
                                 .alignment = Alignment::topCenter(),
                                 .child = child}));
  });
}

// Both stack children fill the same square, the bordered circle first and the art after it, so
// each design is seen around a circle of the same size. The name goes under the square, not into
// it.
Widget tile(const char* name, Widget art) {
  return Column(
      {SizedBox(
           kRing, kRing,
           Stack(
               {Positioned({.left = 0,
                            .top = 0,
                            .width = kRing,
                            .height = kRing,
                            .child = Center(Container(
                                {.width = kRing - 64,
                                 .height = kRing - 64,
                                 .decoration = BoxDecoration{.border = {1, Color::rgb(0x3C4C70)},
                                                             .circle = true}}))}),
                Positioned({.left = 0, .top = 0, .width = kRing, .height = kRing, .child = art})})),
       Text(name, {.style = {.size = 11, .color = Color::rgb(0xB4C4E4)}})},
      {.mainAxisSize = MainAxisSize::min});
}

// The header chip at its own width (it is wider than a ring tile).
Widget chipTile(P phase) {
  // Fixes the height alone, at that of a ring tile, so the captions line up in the row while the
  // chip takes the width it needs.
  return Column({SizedBox({.height = kRing, .child = Center(VpnHeaderChip(phase))}),
                 Text("chip", {.style = {.size = 11, .color = Color::rgb(0xB4C4E4)}})},
                {.mainAxisSize = MainAxisSize::min});
}

// A gallery cell: one variant among its neighbours, so a screen reader reads each as a group of
// its own (the page shows only one of them at a time).
Widget variant(const std::string& name, Widget child) {
  return Semantics({.role = SemanticsRole::group, .label = name, .child = std::move(child)});
}

// The idle halo is the one entry built without the phase. Three designs come through VpnRingArt,
// the others have widgets of their own.
Widget artGallery(P phase) {
  return dark(Wrap(
      {tile("ring", VpnRingGlow(phase, kRing)), tile("header", VpnInnerDisc(phase, kRing)),
       tile("halo", VpnHaloRings(phase, kRing)), tile("arc", VpnArcStatus(phase, kRing, "Germany")),
       tile("jelly", VpnRingArt(D::jelly, phase, kRing, "de")),
       tile("liquid", VpnRingArt(D::liquid, phase, kRing, "de")),
       tile("globe", VpnRingArt(D::globe, phase, kRing, "de")),
       tile("idle", MakeConnectIdleHalo(kRing)), chipTile(phase)},
      {.spacing = 2, .runSpacing = 4, .alignment = MainAxisAlignment::center}));
}

class StatusGallery : public ScreenTest {};

// Paints the whole gallery once per phase, over the wash and the top light of that same phase, and
// saves one picture for each.
TEST_F(StatusGallery, EveryDesignInEveryPhase) {
  // The file name serves three times: to open the page, to save the picture and to name the phase
  // when a check fails.
  const std::vector<std::pair<P, const char*>> phases = {
      {P::off, "home_status_art_off.png"},
      {P::connecting, "home_status_art_connecting.png"},
      {P::on, "home_status_art_on.png"},
      {P::disconnecting, "home_status_art_disconnecting.png"}};
  for (const auto& [phase, name] : phases) {
    open(name,
         Stack({PositionedFill(VpnStatusWash(phase)),
                Positioned({.left = 0, .top = 0, .right = 0, .child = VpnTopLight(phase)}),
                Positioned(
                    {.left = 0, .top = 0, .right = 0, .bottom = 0, .child = artGallery(phase)})}));
    // The check looks for the ground, which dark() paints alike in each phase, so one limit serves
    // all four pictures.
    const double ground = shoot(name, kGround, 24);
    EXPECT_GT(ground, 0.1) << name;
    // Leaves the page just shot, so that the next phase opens from the same starting page instead
    // of on top of this one.
    backToFirst();
  }
}

// Makes two pictures in turn, first the labels and then the gears with the capsules and the block.
TEST_F(StatusGallery, LabelsGearCapsuleAndBlock) {
  // Keeps the city and the empty press handler equal for all labels, so they differ just by
  // variant, phase and status row. The row is asked for in "b off" alone.
  auto label = [](ConnectLabelVariant v, P phase, bool row) {
    return MakeConnectStatusLabel({.variant = v,
                                   .phase = phase,
                                   .city = "Frankfurt",
                                   .onPressed = [] {},
                                   .showStatusRow = row});
  };
  open("labels",
       dark(Column({variant("a on", label(ConnectLabelVariant::a, P::on, false)),
                    variant("b off", label(ConnectLabelVariant::b, P::off, true)),
                    variant("b on", label(ConnectLabelVariant::b, P::on, false)),
                    variant("c on", label(ConnectLabelVariant::c, P::on, false)),
                    variant("c connecting", label(ConnectLabelVariant::c, P::connecting, false))},
                   {.mainAxisSize = MainAxisSize::min, .spacing = 14})));
  // Three of the five labels are in the on phase, and they are where this green is expected.
  EXPECT_GT(shoot("home_status_labels.png", 0x3DDC84, 16), 0.002) << "the green of on shows";
  backToFirst();

  Widgets rows;
  int design = 0;
  // The captions come from the counter, not from the enum: 'A' + 0 is "gear A", then B and C.
  // Changing the order of this list without the counter would put wrong letters under the rows.
  for (D d : {D::gearA, D::gearB, D::gearC}) {
    Widgets cells;
    for (P p : {P::off, P::connecting, P::on, P::disconnecting})
      cells.push_back(MakeVpnGearStatus({.phase = p, .design = d, .onTap = [] {}}));
    rows.push_back(variant("gear " + std::string(1, char('A' + design++)),
                           Wrap(cells, {.spacing = 4, .runSpacing = 4})));
  }
  // The capsule appears twice, once on with a country and an address, once off with neither, so
  // its empty form is pictured too.
  rows.push_back(VpnStatusCapsule({.phase = P::on, .country = "Germany", .ip = "185.1.2.3"}));
  rows.push_back(VpnStatusCapsule({.phase = P::off}));
  rows.push_back(VpnStatusBlock({.phase = P::on, .country = "Germany"}));
  open("gear", dark(Column(rows, {.mainAxisSize = MainAxisSize::min, .spacing = 12})));
  // Green can come from the on cell of each gear row, the on capsule and the on block. The limit
  // is lower than the one for the labels, 0.0005 against 0.002.
  EXPECT_GT(shoot("home_status_gear.png", 0x3DDC84, 16), 0.0005) << "the green of on shows";
}

TEST_F(StatusGallery, TheRingInDesignsRingAndCurrent) {
  Widgets cells;
  // The state is the outer loop, so the two designs of one state stand side by side: 4 states by 2
  // designs make 8 faces.
  for (ConnectState s : {ConnectState::disconnect, ConnectState::connecting, ConnectState::connect,
                         ConnectState::disconnecting})
    for (D d : {D::ring, D::current})
      cells.push_back(HomeRingFace({.design = d, .ringState = s, .size = 150}));
  open(
      "ring",
      dark(Wrap(cells, {.spacing = 16, .runSpacing = 16, .alignment = MainAxisAlignment::center})));
  // Two of the eight faces are in the connect state, one per design, and the green is expected
  // from them.
  EXPECT_GT(shoot("home_status_ring.png", 0x3DDC84, 24), 0.001) << "the green ring when on";
}

TEST_F(StatusGallery, FreeStripsBadgesAndTheAppBar) {
  // The handlers are empty because nothing is tapped here; the strips are just built and pictured.
  open(
      "strips",
      dark(Column(
          {PrimaryAppBar({.leading = Text("QuelvoVPN", {.style = {.size = 18,
                                                                  .weight = FontWeight::bold,
                                                                  .color = Colors::white}}),
                          .actions = {Icon(Icons::settings, {.color = Colors::white})}}),
           FreeHomeUpgradeStrip({.limits = FreeTariffLimitsView{.rateMbps = 10, .freeDaysLeft = 12},
                                 .promoCode = "GLOWX35"}),
           FreeHomeContinueButton({.onContinueShared = [] {}, .onTryPersonal = [] {}}),
           FreeSpeedCapBanner({.onTap = [] {}, .onDismiss = [] {}}), KillSwitchBlockedBanner(),
           Row({NoIpv6Badge(), KestrixBadge(), KestrixBadge(true)},
               {.mainAxisAlignment = MainAxisAlignment::center, .spacing = 8})},
          {.mainAxisSize = MainAxisSize::min, .spacing = 14})));
  EXPECT_GT(shoot("home_status_strips.png", 0x8E7EFF, 12), 0.001) << "the violet button shows";
}

}  // namespace
}  // namespace quelvo::testing
