#include "widgets/fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "widgets/image_data.h"

namespace quelvo {
std::string resolvedFamily(const std::string& family) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  PangoFontDescription* want = pango_font_description_from_string(family.c_str());
  PangoFont* font = pango_font_map_load_font(map, ctx, want);
  std::string out;
  if (font) {
    PangoFontDescription* got = pango_font_describe(font);
    if (const char* f = pango_font_description_get_family(got)) out = f;
    pango_font_description_free(got);
    g_object_unref(font);
  }
  pango_font_description_free(want);
  g_object_unref(ctx);
  return out;
}

std::string withScriptFallback(const std::string& family) {
  if (family.find(kArabicFallbackFamily) != std::string::npos) return family;
  return family + "," + kArabicFallbackFamily;
}

namespace {
constexpr const char* kIconFont =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// fontconfig's half of the registration: its configuration read and the files added. It touches no
// Pango state, so it may run on a worker while the main thread starts GTK.
void addFontFiles(const std::string& dir) {
  FcInit();
  std::error_code ec;
  // Faces shipped with their own licence sit in a folder of their own.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
    auto ext = entry.path().extension().string();
    if (ext == ".ttf" || ext == ".otf")
      FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(entry.path().c_str()));
  }
  if (std::filesystem::exists(kIconFont, ec))
    FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(kIconFont));
}

std::string fontsFolder(const std::string& fontsDir) {
  return fontsDir.empty() ? assetRoot() + "/fonts" : fontsDir;
}

// A process that ends before it shows text still lets the worker finish (a jthread joins).
std::jthread& fontsAhead() {
  static std::jthread worker;
  return worker;
}
bool registered = false;
}  // namespace

void prepareFonts(const std::string& fontsDir) {
  std::jthread& worker = fontsAhead();
  if (registered || worker.joinable()) return;
  try {
    worker = std::jthread(addFontFiles, fontsFolder(fontsDir));
  } catch (const std::system_error&) {
    // No worker: registerFonts adds them itself.
  }
}

bool registerFonts(const std::string& fontsDir) {
  if (!registered) {
    registered = true;
    std::jthread& worker = fontsAhead();
    if (worker.joinable())
      worker.join();
    else
      addFontFiles(fontsFolder(fontsDir));
    // Pango caches the font set: tell it the configuration changed.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  }
  return resolvedFamily("Raleway") == "Raleway";
}

}  // namespace quelvo
