/*
 * Keeps one process-wide host pointer, which it doesn't own, and passes the root widget to it.
 */
#include "widgets/app_host.h"

namespace quelvo {
namespace {
AppHost* g_host = nullptr;
}

AppHost* setAppHost(AppHost* host) {
  AppHost* prev = g_host;
  g_host = host;
  return prev;
}

AppHost* appHost() { return g_host; }

bool runApp(Widget root) {
  if (!g_host) return false;
  g_host->mount(std::move(root));
  return true;
}

}  // namespace quelvo
