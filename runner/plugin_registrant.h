#pragma once
#include "channels/plugin_registry.h"

// Registers the desktop plug-ins, in their fixed order, each through its own registrar.
void fl_register_plugins(quelvo::PluginRegistry* registry);
