#pragma once
// Decoded images: PNG through cairo, SVG through librsvg. Loaded once per path and shared.
#include <memory>
#include <string>
#include <vector>

#include "widgets/geometry.h"

namespace quelvo {

struct ImageData {
  std::string name;
  Size size;                      // intrinsic, logical px
  std::shared_ptr<void> surface;  // cairo_surface_t* for raster images
  std::shared_ptr<void> svg;      // RsvgHandle* for vector images
};

// The folder relative asset names resolve against (the app's assets/ folder).
void setAssetRoot(std::string dir);
const std::string& assetRoot();
// Loads an asset (relative to the asset root, or an absolute path); null when missing or broken.
std::shared_ptr<const ImageData> loadImage(const std::string& name);
// Starts decoding raster assets on a worker thread, so that the start-up work before the first
// frame overlaps the decoding of the images it shows; loadImage of one of them waits for it.
void preloadImages(const std::vector<std::string>& names);
// Drops assets from the cache (images still shown keep theirs until they go), for images that are
// not shown again, such as the splash's.
void evictImages(const std::vector<std::string>& names);
// The flag of an ISO 3166 country code from the system's flag set.
std::string flagAsset(const std::string& countryCode);

}  // namespace quelvo
