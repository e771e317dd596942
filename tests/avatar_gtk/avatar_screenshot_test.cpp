// The avatar at 36 (still) and 32 (live, idle and think) on a light and a dark band; saves
// avatar_states.png in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/screen_shots.h"
#include "widgets/basic.h"
#include "widgets/logos/oskel_avatar.h"

namespace quelvo {
namespace {

// Both colours are 0xAARRGGBB with alpha ff, the form pixelAt returns, so a pixel and a band
// compare directly.
constexpr uint32_t kAvatarLight = 0xFFF4F5FA;
constexpr uint32_t kAvatarDark = 0xFF0E1A30;

// The name prefixes each key, giving six distinct ones from light_still to dark_think for the
// lookup in the test. The padding of 24 leaves bare band around each box, which is where the halo
// is sampled.
Widget avatarBand(const std::string& name, uint32_t colour) {
  auto cell = [&](const std::string& key, double size, bool animate, OskelOrbitState state) {
    return Padding(
        EdgeInsets::all(24),
        SizedBox({.key = Key(name + "_" + key),
                  .width = size,
                  .height = size,
                  .child = oskelAvatar({.size = size, .animate = animate, .state = state})}));
  };
  return Container({.height = 120,
                    .color = Color::argb(colour),
                    .child = Row({cell("still", 36, false, OskelOrbitState::idle),
                                  cell("idle", 32, true, OskelOrbitState::idle),
                                  cell("think", 32, true, OskelOrbitState::think)})});
}

// Pending drawing is flushed before the memory is read. Coordinates are cut to whole pixels of 4
// bytes and must lie inside the surface. Alpha is forced to ff to match the band colours.
uint32_t pixelAt(cairo_surface_t* s, Offset p) {
  cairo_surface_flush(s);
  const auto* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  return *reinterpret_cast<const uint32_t*>(data + static_cast<int>(p.y) * stride +
                                            static_cast<int>(p.x) * 4) |
         0xFF000000u;
}

// The largest difference of the three colour channels, alpha left out: 0xFFF4F5FA against
// 0xFFE0F5F0 differs by 20, 0 and 10 and gives 20.
int distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int sh : {0, 8, 16})
    d = std::max(d, std::abs(int((a >> sh) & 0xff) - int((b >> sh) & 0xff)));
  return d;
}

class OskelAvatarScreenTest : public testing::ScreenTest {};

TEST_F(OskelAvatarScreenTest, StatesOnLightAndDark) {
  if (!host) return;
  open("avatar", Column({avatarBand("light", kAvatarLight), avatarBand("dark", kAvatarDark)}));
  ASSERT_TRUE(settleOn("dark_think"));
  cairo_surface_t* s = snapshot("avatar states");
  save(s, "avatar_states.png");
  for (const auto& [band, bg] :
       {std::pair{"light", kAvatarLight}, std::pair{"dark", kAvatarDark}}) {
    for (const char* cell : {"still", "idle", "think"}) {
      const std::string key = std::string(band) + "_" + cell;
      Element* e = driver->find(key);
      ASSERT_NE(e, nullptr) << key;
      const Rect r = e->globalRect();
      // Non-blank: arms, rim and glow stand out from the band across the disc.
      int differing = 0, all = 0;
      for (double y = r.y + 1; y < r.bottom() - 1; y += 1)
        for (double x = r.x + 1; x < r.right() - 1; x += 1, ++all)
          differing += distance(pixelAt(s, {x, y}), bg) > 24;
      // A box of 36 gives 34 x 34 = 1156 samples and needs 192 that differ; a box of 32 gives 900
      // and needs 150.
      EXPECT_GE(differing, all / 6) << key;
      // The core shows the band through the orb.
      EXPECT_LE(distance(pixelAt(s, r.center()), bg), 40) << key;
      if (std::string(cell) == "still") continue;
      // The live halo reaches past the box.
      int halo = 0;
      // Three samples on each side, on the row through the centre and within the padding, where
      // only a halo can change the band. One hit among the six is enough.
      for (double dx = 0.5; dx < 3; dx += 1) {
        halo += distance(pixelAt(s, {r.right() + dx, r.center().y}), bg) > 6;
        halo += distance(pixelAt(s, {r.x - 1 - dx, r.center().y}), bg) > 6;
      }
      EXPECT_GE(halo, 1) << key;
    }
  }
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace quelvo
