#pragma once
// Where the backend and the web site live: the built-in hosts, in this one place, and the
// development override from the environment ("QUELVO_API_BASES", "QUELVO_SITE_BASES",
// "QUELVO_MIRROR_DOMAINS", "QUELVO_MIRROR_PINS", "QUELVO_CONTACT_LINKS", "QUELVO_LETTER_HOSTS",
// "QUELVO_SHARE_WEB_BASES", each a comma-separated list).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

// API bases: absolute "https" URLs without a trailing slash. Every one but the primary is
// optional (empty: skipped).
struct ApiBaseList {
  std::string primary;
  std::string fallback;
  std::string mirror;
  std::vector<std::string> regional;  // eight, in preference order
};

struct SiteBaseList {
  std::string main;
  std::string mirror;  // optional
};

// The site's two registered domains (bare, lower-case), derived from the site bases.
struct SiteDomains {
  std::string main;
  std::string mirror;  // empty without a mirror base
};

// Certificates of the mirror sub-domains that normal verification rejects are accepted by key.
struct MirrorPinConfig {
  std::vector<std::string> domainSuffixes;  // ".domain", tried in order
  std::vector<std::string> pins;            // base64 SHA-256 of the SubjectPublicKeyInfo
  int port = 443;
};

// Where the About page leads outside the site: the review page, support by messenger and by
// e-mail, and the social profiles (Telegram channel, Instagram, Facebook, X, LinkedIn).
struct ContactLinks {
  std::string reviewPage;
  std::string supportBot;
  std::string supportEmail;  // the address alone
  std::vector<std::string> profiles;
};

// The web share pages of two messengers (no trailing slash), which gift shares open.
struct ShareWebBases {
  std::string telegram;
  std::string whatsapp;
};

struct EndpointConfig {
  ApiBaseList api;
  SiteBaseList site;
  MirrorPinConfig mirrorPins;
  ContactLinks contacts;
  // The hosts of the e-mails' click counter (bare, lower-case).
  std::vector<std::string> letterClickHosts;
  ShareWebBases shareWeb;

  // The domains of the site bases, a leading "www." dropped.
  SiteDomains siteDomains() const;
  // Each site domain bare and with "www." (the four site hosts; fewer without a mirror).
  std::vector<std::string> siteHosts() const;
  // The main domain's two hosts.
  std::vector<std::string> mainSiteHosts() const;

  static EndpointConfig builtIn();
  // The built-in values with the environment's overrides. `getenv` replaces the process
  // environment (tests).
  static EndpointConfig fromEnvironment(
      const std::function<std::optional<std::string>(const char* name)>& getenv = {});

  // fromEnvironment() on first use, or what a test set.
  static const EndpointConfig& current();
  static void setCurrentForTest(EndpointConfig config);
  static void resetForTest();
};

// The lower-cased host of an absolute URL ("" when it has none).
std::string urlHost(const std::string& url);

// Removes every run of "/" at the end.
std::string withoutTrailingSlashes(std::string url);

}  // namespace quelvo
