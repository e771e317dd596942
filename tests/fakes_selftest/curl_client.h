// A blocking HTTP client for the self-tests, shaped like the command-line client's transport.
#pragma once

#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

namespace quelvo::fakes::selftest {

struct CurlReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::vector<std::string> headerValues(const std::string& name) const;
};

struct CurlRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  std::string caFile;  // trust this certificate (HTTPS)
  long timeoutMs = 5000;
};

CurlReply curlSend(const CurlRequest& request);

}  // namespace quelvo::fakes::selftest
