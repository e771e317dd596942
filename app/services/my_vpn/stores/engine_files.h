#pragma once
// Where the engine's stores keep their files, and the one way they write them: atomically and
// private from the first byte.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/files.h"

namespace quelvo {

// The application support directory, or none when it cannot be resolved.
std::optional<std::string> engineSupportDir();
// The file `name` in it, or none.
std::optional<std::string> engineSupportFile(std::string_view name);
// Tests: answer this instead (a resolver answering none means "no support directory"); an empty
// function puts the real directory back.
void setEngineSupportDirForTest(std::function<std::optional<std::string>()> resolver);

}  // namespace quelvo
