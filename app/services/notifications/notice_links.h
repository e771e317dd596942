#pragma once
// What an announcement's call-to-action link means before anything opens it: the buy-more link,
// the site's change-IP page, or a web link the browser may open.
#include <optional>
#include <string>

namespace quelvo {

// "quelvovpn://buy...".
bool isBuyMoreLink(const std::string& link);
// http(s) on one of the site hosts, path ending "account-page/active-services", "change_ip"
// "auto" or a service id: that value; anything else none.
std::optional<std::string> changeIpLinkTarget(const std::string& link);
// Only web links (https, http, ftp) go to the browser: custom handlers, mail and local schemes
// never do.
bool noticeLinkMayOpen(const std::string& link);

}  // namespace quelvo
