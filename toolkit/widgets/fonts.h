#pragma once
// Application fonts: the shipped Raleway faces and the system's Material icon font, registered with
// fontconfig before any text is shaped. Both hosts (GTK and the headless tester) call it, so text
// measures the same everywhere.
#include <string>

namespace quelvo {

// Registers every font file in fontsDir (default: <asset root>/fonts) once per process; answers
// whether the family "Raleway" resolves to the shipped font afterwards.
bool registerFonts(const std::string& fontsDir = {});
// The family fontconfig picks for the requested one (to check a font is really there).
std::string resolvedFamily(const std::string& family);

}  // namespace quelvo
