// Raster assets decoded ahead on a worker thread give the same image as a direct load.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "quelvo_build_paths.h"
#include "widgets/image_data.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

// Checks that images decoded ahead of time are the same as images loaded directly, and how
// preloading, caching and eviction interact. Each fixture test works on copies of bundled pictures
// in a temporary directory, so that paths not yet loaded are available. A separate test covers
// vector images, which carry an SVG instead of a pixel surface.
class ImagePreloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("quelvo-preload-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const fs::path logo = fs::path(QUELVO_SOURCE_DIR) / "assets/icons/launch.png";
    // The same picture is copied under two names so that one path can be preloaded while the other
    // is loaded directly.
    fs::copy_file(logo, dir_ / "direct.png", fs::copy_options::overwrite_existing);
    fs::copy_file(logo, dir_ / "ahead.png", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(QUELVO_SOURCE_DIR) / "assets/icons/gradient_splash.png",
                  dir_ / "second.png", fs::copy_options::overwrite_existing);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// The pointer is borrowed from the image and is valid only as long as the image is held. Vector
// images have no surface, so this suits raster ones only.
cairo_surface_t* surfaceOf(const std::shared_ptr<const ImageData>& image) {
  return static_cast<cairo_surface_t*>(image->surface.get());
}

TEST_F(ImagePreloadTest, PreloadedImagesMatchADirectLoadAndMissingOnesStayMissing) {
  // Holds a duplicate and a path with no file on purpose: neither may disturb the other entries,
  // and the missing one later loads as null.
  preloadImages({at("ahead.png"), at("second.png"), at("missing.png"), at("ahead.png")});
  preloadImages({at("ahead.png")});  // already under way: nothing new starts
  auto ahead = loadImage(at("ahead.png"));
  auto direct = loadImage(at("direct.png"));
  ASSERT_TRUE(ahead && direct);
  EXPECT_EQ(ahead->size.width, direct->size.width);
  EXPECT_EQ(ahead->size.height, direct->size.height);
  cairo_surface_t* a = surfaceOf(ahead);
  cairo_surface_t* d = surfaceOf(direct);
  // Equal strides are required before the bytes are compared, since the length is computed from
  // the first surface alone.
  ASSERT_EQ(cairo_image_surface_get_stride(a), cairo_image_surface_get_stride(d));
  EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(d),
                        static_cast<size_t>(cairo_image_surface_get_stride(a) *
                                            cairo_image_surface_get_height(a))),
            0);
  EXPECT_EQ(loadImage(at("ahead.png")), ahead);  // cached like any other load
  auto second = loadImage(at("second.png"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size.width, 400);
  EXPECT_EQ(loadImage(at("missing.png")), nullptr);
}

TEST_F(ImagePreloadTest, AnEvictedImageStaysWithItsHoldersAndLoadsAnewAfter) {
  auto shown = loadImage(at("direct.png"));
  ASSERT_TRUE(shown);
  preloadImages({at("ahead.png")});
  evictImages({at("direct.png"), at("ahead.png"), at("missing.png")});
  EXPECT_EQ(shown->size.width, 512);  // the holder's copy is untouched
  auto again = loadImage(at("direct.png"));
  ASSERT_TRUE(again);
  // The old image is still held here, so its address cannot be reused and differing pointers prove
  // a new load.
  EXPECT_NE(again, shown);
  EXPECT_TRUE(loadImage(at("ahead.png")));  // its preload was dropped, a direct load still works
}

TEST(VectorImage, AnSvgLoadsThroughTheLibraryOpenedOnFirstUseAndIsNeverPreloaded) {
  const std::string flag = flagAsset("nl");
  preloadImages({flag});  // vector images are not decoded ahead
  auto image = loadImage(flag);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->svg);
  EXPECT_FALSE(image->surface);
  EXPECT_NEAR(image->size.width / image->size.height, 4.0 / 3.0, 0.01);
}

}  // namespace
}  // namespace quelvo
