#include "widgets/image_data.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <map>


namespace quelvo {
namespace {
std::string& root() {
  static std::string r = QUELVO_DEFAULT_ASSETS_DIR;
  return r;
}
std::map<std::string, std::shared_ptr<const ImageData>>& cache() {
  static std::map<std::string, std::shared_ptr<const ImageData>> c;
  return c;
}
}  // namespace

void setAssetRoot(std::string dir) { root() = std::move(dir); }
const std::string& assetRoot() { return root(); }

std::string flagAsset(const std::string& code) {
  std::string lower;
  for (char c : code) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "/usr/share/iso-flags-svg/country-4x3/" + lower + ".svg";
}

std::shared_ptr<const ImageData> loadImage(const std::string& name) {
  auto it = cache().find(name);
  if (it != cache().end()) return it->second;
  std::string path = !name.empty() && name[0] == '/' ? name : root() + "/" + name;
  auto img = std::make_shared<ImageData>();
  img->name = name;
  if (name.ends_with(".svg")) {
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_file(path.c_str(), &err);
    if (!h) {
      g_clear_error(&err);
      return nullptr;
    }
    double w = 0, hgt = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hgt)) {
      RsvgRectangle ink, logical;
      rsvg_handle_get_geometry_for_element(h, nullptr, &ink, &logical, nullptr);
      w = logical.width, hgt = logical.height;
    }
    img->size = {w, hgt};
    img->svg = std::shared_ptr<void>(h, [](void* p) { g_object_unref(p); });
  } else {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    img->size = {static_cast<double>(cairo_image_surface_get_width(s)),
                 static_cast<double>(cairo_image_surface_get_height(s))};
    img->surface = std::shared_ptr<void>(s, [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
  }
  cache()[name] = img;
  return img;
}

}  // namespace quelvo
