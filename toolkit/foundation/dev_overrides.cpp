#include "foundation/dev_overrides.h"

#include <glib.h>

namespace quelvo {

#if defined(QUELVO_DEV_OVERRIDES)

const char* developmentOverride(const char* name) { return g_getenv(name); }
bool developmentOverridesBuiltIn() { return true; }

#else

const char* developmentOverride(const char*) { return nullptr; }
bool developmentOverridesBuiltIn() { return false; }

#endif

}  // namespace quelvo
