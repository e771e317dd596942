#pragma once
// The translation scope at the top of the view tree: the language the interface shows (the start
// language when the translations could not be initialised) handed to every view below it.
#include <optional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

struct TranslationScopeOptions {
  std::optional<std::string> startLanguage;
  Widget child;
};

Widget TranslationScope(TranslationScopeOptions options);

// Whether a translation scope is above context.
bool hasTranslationScope(BuildContext& context);

}  // namespace quelvo
