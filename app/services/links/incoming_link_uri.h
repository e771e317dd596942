#pragma once
// The parts of an incoming link that the token and referral readers look at: an absolute URI's
// lower-cased scheme and host, its non-empty path segments (decoded) and its query. Outside text:
// every reader here is linear in the text, and the callers bound its length first.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

struct IncomingLinkUri {
  std::string scheme;  // lower-cased
  std::string host;    // lower-cased, "" without one
  std::vector<std::string> segments;
  std::optional<std::string> query;  // as written, none without "?"

  // None for text that is no URI or has no scheme.
  static std::optional<IncomingLinkUri> parse(std::string_view text);
  // http(s) on one of the product's web hosts.
  bool isSiteLink() const;
  // A link the app reads at all: a site link or one of the app's own scheme ("quelvovpn").
  bool isOurs() const;
  // The value of `name` in the query, none without it.
  std::optional<std::string> queryValue(std::string_view name) const;
  // The value of the app's "quelvovpn://<kind>/<value>" or a "/<kind>/<value>" path; none for
  // any other path.
  std::optional<std::string> kindValue(std::string_view kind) const;
};

// The trimmed link text a reader looks at; none without text, when it is blank or longer than
// `limit` bytes.
std::optional<std::string> boundedLinkText(std::optional<std::string_view> text, size_t limit);

// A query string ("a=1&b=2") read as pairs; none when it is malformed. The last of a repeated name
// wins.
std::optional<std::string> incomingQueryValue(std::string_view query, std::string_view name);
bool incomingQueryWellFormed(std::string_view query);

}  // namespace quelvo
