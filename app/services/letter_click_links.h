#pragma once
// Links of the service's e-mails go through its click counter ("/__api/m/t/c/" + a 32-digit hex
// token). The client asks the counter where a link leads: purchase links open inside the
// application, anything else in the browser, and every failure falls back to the counter link.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "foundation/task.h"

namespace quelvo {

class LetterClickLinks {
 public:
  // Handles a resolved link again from the start, with the entry source "letter".
  using Reopen = std::function<void(std::string link, std::string source)>;
  // (body, status); a body over the limit comes back as nothing.
  using Fetch = std::function<Task<std::pair<std::optional<std::string>, int>>(std::string link)>;

  // True when the link is a counter link and was taken (a repeat within 10 s included).
  static bool consider(const std::optional<std::string>& link, Reopen reopen);
  static std::optional<std::string> tokenOf(const std::optional<std::string>& link);
  static Task<void> handle(std::string link, Reopen reopen);

  static bool _isCounterShaped(const std::optional<std::string>& link);
  static std::string _label(const std::string& link);
  // The counter asked through a session of its own; replaceable for tests.
  static Fetch& _fetch();
  static Task<std::pair<std::optional<std::string>, int>> _defaultFetch(std::string link);
  static Task<bool> _openInBrowser(std::string link);
  static void _event(const std::string& result, const std::string& label,
                     const std::string& reason);
  static void resetForTest();
};

// The counter's answer is read up to this many bytes.
inline constexpr size_t kLetterClickBodyLimit = 64 * 1024;

}  // namespace quelvo
