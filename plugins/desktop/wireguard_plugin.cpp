/*
 * Serves the WireGuard version from a text file, with trailing whitespace trimmed, and registers
 * that reader as the WireGuard service.
 */
#include "desktop/wireguard_plugin.h"

#include <glib.h>

#include "desktop/plugins.h"

namespace quelvo::desktop {

std::optional<std::string> KernelWireGuard::version() {
  gchar* text = nullptr;
  gsize length = 0;
  // On failure no buffer is allocated, so this return has nothing to free.
  if (!g_file_get_contents(versionFile_.c_str(), &text, &length, nullptr)) return std::nullopt;
  std::string v(text, length);
  g_free(text);
  while (!v.empty() && g_ascii_isspace(v.back())) v.pop_back();
  if (v.empty()) return std::nullopt;
  return v;
}

void registerWireGuard(PluginRegistrar& registrar) {
  registrar.provide<WireGuard>(std::make_shared<KernelWireGuard>());
}

}  // namespace quelvo::desktop
