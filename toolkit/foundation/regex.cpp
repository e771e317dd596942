/*
 * Wraps GLib's GRegex: compile() turns a pattern into a reference-counted handle, and matching,
 * collecting and replacing all go through one loop over GLib's match info. That loop copies each
 * match into a RegexMatch of its own, so results do not depend on the match info or on the
 * searched text. Positions are byte offsets into that text.
 */
#include "foundation/regex.h"

#include <glib.h>

namespace quelvo {
namespace {

RegexMatch readMatch(const GMatchInfo* info, std::string_view text) {
  RegexMatch m;
  // One more than the capturing groups, because group 0 is the whole match.
  const int count = g_regex_get_capture_count(g_match_info_get_regex(info)) + 1;
  m.groups.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    gint start = -1;
    gint end = -1;
    // A group that took no part has position -1 and stays unmatched, but keeps its place. For
    // "(a)|(b)" on "b" there are three entries: group 0 is 0 to 1, group 1 is unmatched, group 2
    // is 0 to 1.
    if (g_match_info_fetch_pos(info, i, &start, &end) && start >= 0 && end >= start) {
      auto& g = m.groups[static_cast<size_t>(i)];
      g.matched = true;
      g.start = static_cast<size_t>(start);
      g.end = static_cast<size_t>(end);
      g.text = std::string(text.substr(g.start, g.end - g.start));
    }
  }
  return m;
}

// Calls `each` for every match in order; stops early when it answers false.
template <typename Fn>
void forEachMatch(GRegex* regex, std::string_view text, Fn&& each) {
  GMatchInfo* info = nullptr;
  GError* error = nullptr;
  // The length is passed because a string_view need not end in NUL. The match info refers to the
  // text while the loop runs, so the text must stay valid until then.
  gboolean found = g_regex_match_full(regex, text.data(), static_cast<gssize>(text.size()), 0,
                                      static_cast<GRegexMatchFlags>(0), &info, &error);
  // An error from GLib ends the loop just as running out of matches does; matches already handed
  // to `each` stand.
  while (found && error == nullptr) {
    if (!each(readMatch(info, text))) break;
    found = g_match_info_next(info, &error);
  }
  g_clear_error(&error);
  g_match_info_free(info);
}

}  // namespace

Result<Regex> Regex::compile(std::string_view pattern, RegexOptions options) {
  int flags = 0;
  if (options.caseless) flags |= G_REGEX_CASELESS;
  if (options.multiline) flags |= G_REGEX_MULTILINE;
  if (options.dotAll) flags |= G_REGEX_DOTALL;
  if (options.raw) flags |= G_REGEX_RAW;
  const std::string terminated(pattern);
  // g_regex_new reads a C string and would stop at the first NUL, compiling only part of the
  // pattern.
  if (terminated.size() != pattern.size() || terminated.find('\0') != std::string::npos) {
    return Error{EINVAL, "pattern holds a NUL character"};
  }
  GError* error = nullptr;
  GRegex* regex = g_regex_new(terminated.c_str(), static_cast<GRegexCompileFlags>(flags),
                              static_cast<GRegexMatchFlags>(0), &error);
  if (regex == nullptr) {
    Error e{EINVAL, error != nullptr ? error->message : "invalid pattern"};
    g_clear_error(&error);
    return e;
  }
  return Regex(regex);
}

std::string Regex::escape(std::string_view text) {
  gchar* escaped = g_regex_escape_string(text.data(), static_cast<gint>(text.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

// Copies share one compiled regex through its reference count; nothing is compiled again.
Regex::Regex(const Regex& other) : regex_(g_regex_ref(other.regex_)) {}

// The source is left with null, which the destructor accepts. After that it is fit only for
// assignment or destruction.
Regex::Regex(Regex&& other) noexcept : regex_(other.regex_) { other.regex_ = nullptr; }

// The parameter is already a copy or a moved value; after the swap it carries the old regex away
// and releases it, which also covers self-assignment.
Regex& Regex::operator=(Regex other) noexcept {
  std::swap(regex_, other.regex_);
  return *this;
}

Regex::~Regex() {
  if (regex_ != nullptr) g_regex_unref(regex_);
}

bool Regex::matches(std::string_view text) const { return match(text).has_value(); }

std::optional<RegexMatch> Regex::match(std::string_view text) const {
  std::optional<RegexMatch> first;
  forEachMatch(regex_, text, [&](RegexMatch m) {
    first = std::move(m);
    return false;
  });
  return first;
}

std::vector<RegexMatch> Regex::matchAll(std::string_view text) const {
  std::vector<RegexMatch> all;
  forEachMatch(regex_, text, [&](RegexMatch m) {
    all.push_back(std::move(m));
    return true;
  });
  return all;
}

std::optional<size_t> Regex::groupNumber(std::string_view name) const {
  const std::string terminated(name);
  const gint n = g_regex_get_string_number(regex_, terminated.c_str());
  // GLib answers -1 for a name the pattern does not have; other numbers index RegexMatch::groups.
  if (n < 0) return std::nullopt;
  return static_cast<size_t>(n);
}

std::string Regex::replace(std::string_view text, std::string_view replacement) const {
  // The replacement goes in literally: "\1" or "$1" in it is not expanded.
  return replace(text, [&](const RegexMatch&) { return std::string(replacement); });
}

std::string Regex::replace(std::string_view text,
                           const std::function<std::string(const RegexMatch&)>& fn) const {
  std::string out;
  // End of the previous match, from where unmatched text is still to be copied. Replacing "[0-9]+"
  // by "#" in "a1b22" copies "a", adds "#", moves to 2, copies "b", adds "#", moves to 5 and gives
  // "a#b#". Inserted text is not searched again.
  size_t copied = 0;
  forEachMatch(regex_, text, [&](const RegexMatch& m) {
    out.append(text.substr(copied, m.start() - copied));
    out += fn(m);
    copied = m.end();
    return true;
  });
  out.append(text.substr(copied));
  return out;
}

}  // namespace quelvo
