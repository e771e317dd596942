#include "localization/app_locale.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "localization/text_case.h"

namespace quelvo {
namespace {

struct LocaleState {
  std::optional<std::string> current;
  std::vector<std::function<void()>> listeners;
};

LocaleState& state() {
  static LocaleState s;
  return s;
}

}  // namespace

std::string AppLocale::code() {
  if (state().current) return *state().current;
  return LocaleTag::platformDefault().languageCode;
}

void AppLocale::update(const LocaleTag& locale) {
  auto& s = state();
  std::string next = lowerAscii(locale.languageCode);
  if (s.current && *s.current == next) return;
  const bool first = !s.current.has_value();
  s.current = std::move(next);
  if (first) return;
  // A copy: a listener may register another one, which first hears the next change.
  const auto listeners = s.listeners;
  for (const auto& listener : listeners) {
    try {
      listener();
    } catch (...) {
      // One broken listener must not keep the others from relabelling.
    }
  }
}

void AppLocale::addListener(std::function<void()> listener) {
  state().listeners.push_back(std::move(listener));
}

void AppLocale::resetForTest() {
  state().current.reset();
  state().listeners.clear();
}

}  // namespace quelvo
