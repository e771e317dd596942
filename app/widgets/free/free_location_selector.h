#pragma once
// The free tariff's full-width choice button for a home country or a city: the shown value's
// flag and label, and a bottom sheet listing the choices. Generic over the value type; the
// drawing and the sheet work on entry positions.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "widgets/element.h"
#include "widgets/key.h"

namespace quelvo {

template <class T>
struct FreeLocationSelectorEntry {
  T value;
  std::string label;
};

template <class T>
struct FreeLocationSelectorOptions {
  Key key;
  std::optional<T> value;
  std::optional<T> initialValue;  // shown while value is none
  std::string hint;               // shown when nothing matches and there is no label
  std::string decorationLabel;
  std::vector<FreeLocationSelectorEntry<T>> entries;
  std::function<void(T)> onChanged;  // none: the selector opens nothing
  std::map<T, std::string> flagCodes;
};

// What the drawing needs: the labels and flags of the entries by position.
struct FreeSelectorLook {
  Key key;
  std::optional<size_t> shown;  // the entry of the shown value
  std::string emptyText;        // the label, else the hint, when no entry is shown
  std::string name;             // the accessible name (the label); the shown text is its value
  std::vector<std::string> labels;
  std::vector<std::string> flags;  // country codes, empty for none
  std::function<void(size_t)> onPicked;
};
Widget FreeLocationSelectorView(FreeSelectorLook look);

template <class T>
std::string freeLocationSelectorLabel(const FreeLocationSelectorEntry<T>& entry) {
  return entry.label;
}

template <class T>
Widget FreeLocationSelector(FreeLocationSelectorOptions<T> o) {
  FreeSelectorLook look;
  look.key = o.key;
  const std::optional<T>& shown = o.value ? o.value : o.initialValue;
  look.emptyText = !o.decorationLabel.empty() ? o.decorationLabel : o.hint;
  look.name = o.decorationLabel;
  for (size_t i = 0; i < o.entries.size(); ++i) {
    const auto& e = o.entries[i];
    if (shown && !look.shown && e.value == *shown) look.shown = i;
    look.labels.push_back(e.label);
    const auto flag = o.flagCodes.find(e.value);
    look.flags.push_back(flag == o.flagCodes.end() ? std::string() : flag->second);
  }
  if (o.onChanged) {
    std::vector<T> values;
    for (const auto& e : o.entries) values.push_back(e.value);
    look.onPicked = [values = std::move(values), onChanged = o.onChanged](size_t i) {
      if (i < values.size()) onChanged(values[i]);
    };
  }
  return FreeLocationSelectorView(std::move(look));
}

}  // namespace quelvo
