#pragma once
// Application fonts: the shipped Raleway and Noto Sans Arabic faces and the system's Material icon
// font, registered with fontconfig before any text is shaped. Both hosts (GTK and the headless
// tester) call it, so text measures the same everywhere.
#include <string>

namespace quelvo {

// Registers every font file under fontsDir (default: <asset root>/fonts) once per process; answers
// whether the family "Raleway" resolves to the shipped font afterwards.
bool registerFonts(const std::string& fontsDir = {});
// Starts registerFonts' fontconfig work (reading its configuration, adding the files) on a worker,
// for a host that has other work to do before it shows text; registerFonts then waits for it and
// takes that folder.
void prepareFonts(const std::string& fontsDir = {});
// The family fontconfig picks for the requested one (to check a font is really there).
std::string resolvedFamily(const std::string& family);

// Arabic script (Arabic, Urdu) that the text face lacks shows in this shipped face.
inline constexpr const char* kArabicFallbackFamily = "Noto Sans Arabic";
// family with the script fallback after it, as a Pango family list.
std::string withScriptFallback(const std::string& family);

}  // namespace quelvo
