#include "widgets/text_field_parts.h"

#include <algorithm>

#include "widgets/semantics.h"

namespace quelvo {

std::vector<TextInputFormatter> fieldFormatters(const TextFieldOptions& o) {
  std::vector<TextInputFormatter> f;
  if (o.digitsOnly) f.push_back(allowOnly(CharClass::digits()));
  if (o.maxLines <= 1)
    f.push_back({.format = [](const TextEditingValue&, TextEditingValue v) {
      std::replace(v.text.begin(), v.text.end(), '\n', ' ');
      return v;
    }});
  f.insert(f.end(), o.formatters.begin(), o.formatters.end());
  if (o.maxLength > 0) f.push_back(lengthLimit(o.maxLength, o.lengthUnit));
  return f;
}

Widget fieldCounter(const TextFieldOptions& o, const std::string& text, const ThemeData& theme) {
  size_t n = countText(text, o.lengthUnit), max = static_cast<size_t>(o.maxLength);
  Widget w = o.counter.builder ? o.counter.builder(n, max)
                               : Text(std::to_string(n) + "/" + std::to_string(max),
                                      {.style = {.size = 12.0, .color = theme.muted}});
  return n >= max ? Semantics({.liveRegion = true, .child = w}) : w;
}

}  // namespace quelvo
