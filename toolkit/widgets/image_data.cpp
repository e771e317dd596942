/*
 * Turns asset names and in-memory bytes into shared ImageData, with cairo reading PNGs and a
 * librsvg opened at run time reading SVGs. Finished images sit in a cache keyed by name, while
 * preloaded PNGs wait as futures until loadImage or evictImages takes the surface over. Neither
 * map has a lock, so the functions that use them belong on one thread; the preload worker touches
 * just its own list and its promises. Preloading therefore comes first, then loading, then
 * eviction.
 */
#include "widgets/image_data.h"

#include <cairo.h>
#include <dlfcn.h>
#include <glib.h>

#include <algorithm>
#include <future>
#include <map>
#include <thread>

#include "widgets/memory_image.h"
#include "widgets/svg_library.h"

namespace quelvo {
namespace {
// Read again each time a relative name is resolved. The cache is keyed by name rather than by
// path, so a root set after a load does not change what that name returns.
std::string& root() {
  static std::string r = QUELVO_DEFAULT_ASSETS_DIR;
  return r;
}
std::map<std::string, std::shared_ptr<const ImageData>>& cache() {
  static std::map<std::string, std::shared_ptr<const ImageData>> c;
  return c;
}
// Decoded surfaces of preloaded assets not yet asked for (the worker owns none once done).
std::map<std::string, std::shared_future<cairo_surface_t*>>& preloads() {
  static std::map<std::string, std::shared_future<cairo_surface_t*>> p;
  return p;
}
// An absolute name stays as it is and anything else goes below the root: with root "/opt/app",
// "a/b.png" becomes "/opt/app/a/b.png".
std::string pathOf(const std::string& name) {
  return !name.empty() && name[0] == '/' ? name : root() + "/" + name;
}
// The reading end of a PNG held in memory.
struct PngSource {
  std::string_view bytes;
  size_t at = 0;
};
// Cairo asks for the file piece by piece and expects exactly length bytes or an error, so `at`
// carries the position from one call to the next.
cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* source = static_cast<PngSource*>(closure);
  // `at` never passes the size, so the subtraction cannot wrap. With 100 bytes and `at` at 96, a
  // request for 8 finds 4 left and fails without copying.
  if (source->bytes.size() - source->at < length) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(source->bytes.data() + source->at, length, data);
  source->at += length;
  return CAIRO_STATUS_SUCCESS;
}
// The counterpart of readPng: cairo hands over the encoded file in pieces, which are appended to
// the string in order.
cairo_status_t writePng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

// The library is looked up on the first call and the answer is kept, a null one included, so a
// failed lookup is not repeated. It stays open for the life of the process because the function
// pointers lead into it.
const SvgLibrary* svgLibrary() {
  static const SvgLibrary* library = []() -> const SvgLibrary* {
    void* lib = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static SvgLibrary l;
    l.newFromFile =
        reinterpret_cast<decltype(l.newFromFile)>(dlsym(lib, "rsvg_handle_new_from_file"));
    l.newFromData =
        reinterpret_cast<decltype(l.newFromData)>(dlsym(lib, "rsvg_handle_new_from_data"));
    l.intrinsicSizeInPixels = reinterpret_cast<decltype(l.intrinsicSizeInPixels)>(
        dlsym(lib, "rsvg_handle_get_intrinsic_size_in_pixels"));
    l.geometryForElement = reinterpret_cast<decltype(l.geometryForElement)>(
        dlsym(lib, "rsvg_handle_get_geometry_for_element"));
    l.renderDocument =
        reinterpret_cast<decltype(l.renderDocument)>(dlsym(lib, "rsvg_handle_render_document"));
    // All or nothing: if one function is absent the answer is null, so callers test the table once
    // and not each pointer.
    if (!l.newFromFile || !l.newFromData || !l.intrinsicSizeInPixels || !l.geometryForElement ||
        !l.renderDocument)
      return nullptr;
    return &l;
  }();
  return library;
}

void setAssetRoot(std::string dir) { root() = std::move(dir); }
const std::string& assetRoot() { return root(); }

// "DE" gives the file de.svg. The ASCII conversion does not depend on the user's locale, and the
// path is absolute, so loadImage takes it without the asset root.
std::string flagAsset(const std::string& code) {
  std::string lower;
  for (char c : code) lower += static_cast<char>(g_ascii_tolower(c));
  return "/usr/share/iso-flags-svg/country-4x3/" + lower + ".svg";
}

// Looks in the cache, then among the preloads, then on disk. A failure is not cached, so asking
// again for a missing file tries the disk again.
std::shared_ptr<const ImageData> loadImage(const std::string& name) {
  auto it = cache().find(name);
  if (it != cache().end()) return it->second;
  std::string path = pathOf(name);
  cairo_surface_t* preloaded = nullptr;
  if (auto p = preloads().find(name); p != preloads().end()) {
    // Blocks until the worker has decoded this image. The surface now belongs to this call, and
    // erasing the future keeps evictImages from destroying it a second time.
    preloaded = p->second.get();
    preloads().erase(p);
  }
  auto img = std::make_shared<ImageData>();
  img->name = name;
  if (name.ends_with(".svg")) {
    const SvgLibrary* svg = svgLibrary();
    if (!svg) return nullptr;
    GError* err = nullptr;
    RsvgHandle* h = svg->newFromFile(path.c_str(), &err);
    if (!h) {
      g_clear_error(&err);
      return nullptr;
    }
    double w = 0, hgt = 0;
    // False when the document gives no size that converts to pixels, such as a width in percent.
    // The null id then measures the whole drawing, and its logical rectangle serves as the size.
    if (!svg->intrinsicSizeInPixels(h, &w, &hgt)) {
      RsvgRectangle ink, logical;
      svg->geometryForElement(h, nullptr, &ink, &logical, nullptr);
      w = logical.width, hgt = logical.height;
    }
    img->size = {w, hgt};
    // The handle is a GObject, so the last holder of the image gives it back with g_object_unref.
    img->svg = std::shared_ptr<void>(h, [](void* p) { g_object_unref(p); });
  } else {
    // Cairo reports failure through the surface's status and not by a null pointer. A preloaded
    // surface may carry such an error too, so both pass the same check and the error surface is
    // also destroyed.
    cairo_surface_t* s = preloaded ? preloaded : cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    img->size = {static_cast<double>(cairo_image_surface_get_width(s)),
                 static_cast<double>(cairo_image_surface_get_height(s))};
    img->surface = std::shared_ptr<void>(
        s, [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
  }
  cache()[name] = img;
  return img;
}

std::shared_ptr<const ImageData> decodePngBytes(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  // May live on the stack, since cairo reads the whole stream before the call below returns.
  PngSource source{bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &source);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  auto img = std::make_shared<ImageData>();
  img->size = {static_cast<double>(cairo_image_surface_get_width(s)),
               static_cast<double>(cairo_image_surface_get_height(s))};
  img->surface = std::shared_ptr<void>(
      s, [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
  return img;
}

// Renders into an off-screen surface and encodes that as PNG. Empty input and sizes of zero or
// less are turned away before librsvg sees them.
std::optional<std::string> svgToPng(std::string_view svg, int width, int height) {
  const SvgLibrary* library = svgLibrary();
  if (!library || svg.empty() || width <= 0 || height <= 0) return std::nullopt;
  GError* err = nullptr;
  RsvgHandle* h =
      library->newFromData(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &err);
  if (!h) {
    g_clear_error(&err);
    return std::nullopt;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  const bool drawn = library->renderDocument(h, cr, &viewport, &err);
  // Does nothing when no error was set, so one call covers both outcomes.
  g_clear_error(&err);
  cairo_destroy(cr);
  g_object_unref(h);
  std::string png;
  if (drawn) {
    cairo_surface_flush(surface);
    // A failed write may leave part of a file in png; clearing it makes this case end as a failed
    // drawing does, in the empty check below.
    if (cairo_surface_write_to_png_stream(surface, writePng, &png) != CAIRO_STATUS_SUCCESS)
      png.clear();
  }
  cairo_surface_destroy(surface);
  if (png.empty()) return std::nullopt;
  return png;
}

void preloadImages(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> todo;
  for (const auto& name : names) {
    // SVGs are left out because loadImage opens them itself and would not use a decoded surface.
    // Names already cached or pending have nothing to gain.
    if (name.ends_with(".svg") || cache().count(name) || preloads().count(name)) continue;
    // A name given twice is decoded once: a second future would orphan the first one's surface.
    if (std::any_of(todo.begin(), todo.end(), [&](const auto& t) { return t.first == name; }))
      continue;
    // The path is resolved here so that the worker never reads the asset root.
    todo.emplace_back(name, pathOf(name));
  }
  if (todo.empty()) return;
  // One worker decodes them in order; each name's answer is ready as soon as its own image is.
  auto promises = std::make_shared<std::vector<std::promise<cairo_surface_t*>>>(todo.size());
  // The futures are registered before the thread starts, so a loadImage straight after this call
  // finds its name and waits instead of decoding the file again.
  for (size_t i = 0; i < todo.size(); ++i)
    preloads()[todo[i].first] = (*promises)[i].get_future().share();
  // The thread is detached, so it owns its list and shares the promises; nothing it uses lives on
  // this function's stack.
  std::thread([todo = std::move(todo), promises] {
    for (size_t i = 0; i < todo.size(); ++i)
      (*promises)[i].set_value(cairo_image_surface_create_from_png(todo[i].second.c_str()));
  }).detach();
}

void evictImages(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    cache().erase(name);
    if (auto p = preloads().find(name); p != preloads().end()) {
      // Waits if the decoding is still running. No ImageData has taken this surface yet, so it has
      // to be destroyed here or it would leak.
      if (cairo_surface_t* s = p->second.get()) cairo_surface_destroy(s);
      preloads().erase(p);
    }
  }
}

}  // namespace quelvo
