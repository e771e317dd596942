#pragma once
// The saver of generated files (the assistant's history export): "saveArtifact" on
// "<app id>/artifact_export" asks where to save with a save dialog and writes the bytes there
// atomically, readable by the user only.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "channels/method_codec.h"
#include "channels/method_result.h"
#include "channels/plugin_registry.h"
#include "foundation/task.h"

namespace quelvo::desktop {

// The chosen path, or none when the dialog was dismissed.
using SaveLocationChooser =
    std::function<Task<std::optional<std::string>>(const std::string& suggestedName)>;

// GTK's native save dialog over `parent` (may be null) with the name suggested and overwrite
// confirmation.
Task<std::optional<std::string>> chooseSaveLocation(GtkWindow* parent, std::string title,
                                                    std::string suggestedName);

// One call: "completed", "cancelled", or an error answer when the arguments are wrong or the write
// failed.
Task<MethodResult> saveArtifactCall(MethodCall call, SaveLocationChooser choose);

// Registers the handler; without a chooser it uses the save dialog over the registrar's view.
void registerArtifactSaver(PluginRegistrar& registrar, SaveLocationChooser chooser = {});

}  // namespace quelvo::desktop
