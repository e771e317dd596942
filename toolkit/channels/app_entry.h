#pragma once
// The entry the application library exports, and what the view hands it. The library is loaded
// beside the program (lib/libquelvo_app.so) and its entry runs once, on the main loop, after the
// runner registered the plug-ins.
//
//   extern "C" QUELVO_APP_EXPORT int quelvo_app_main(const QuelvoAppEntryContext* context);

namespace quelvo {
class BinaryMessenger;
class PluginRegistry;
}  // namespace quelvo

extern "C" {

struct QuelvoAppEntryContext {
  int argc;  // the entry-point arguments, program name dropped
  const char* const* argv;
  quelvo::BinaryMessenger* messenger;  // the channels to the platform side
  quelvo::PluginRegistry*
      registry;  // the plug-ins' typed services (also PluginRegistry::current())
};

// Answers 0 when the application started.
typedef int (*QuelvoAppEntry)(const QuelvoAppEntryContext* context);
}

#define QUELVO_APP_EXPORT __attribute__((visibility("default")))

namespace quelvo {
inline constexpr const char* kAppEntrySymbol = "quelvo_app_main";
}  // namespace quelvo
