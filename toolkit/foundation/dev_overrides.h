#pragma once

namespace quelvo {

// Environment variables that replace what the client trusts or runs (premium signing keys and
// domain line, an extra root certificate, another application library). A local simulator
// needs them; a shipped client must not honour them, so only a build configured with
// QUELVO_DEV_OVERRIDES reads them. Elsewhere the environment is never consulted.
inline constexpr const char* kDevOverrideVariables[] = {
    "QUELVO_KESTRIX_SIGNING_KEYS", "QUELVO_KESTRIX_DOMAIN", "QUELVO_EXTRA_ROOTS_FILE",
    "QUELVO_APP_LIBRARY"};

// The variable's value, or nullptr when it is unset or this build reads no overrides.
const char* developmentOverride(const char* name);
// Whether this build was configured to read them.
bool developmentOverridesBuiltIn();

}  // namespace quelvo
