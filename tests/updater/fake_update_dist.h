#pragma once
// A fake update distribution on loopback over HTTPS: base 0 is the release host, base 1 the
// mirror web site (its files below "/__builds"). Files are served from a table with Range
// support; each file can be made to fail, to ignore ranges or to come out short. The HTTP
// clients of the process trust its certificate while it lives.
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"
#include "services/update_check/update_distribution.h"

namespace quelvo::testing {

class GpgKey;

enum class DistHost { release = 0, mirror = 1 };

struct DistFile {
  std::string body;
  int status = 200;             // anything but 200 answers that status without a body
  bool ignoreRange = false;     // answer 200 with the whole body even to a range request
  std::optional<size_t> cutAt;  // serve only this many bytes (a transfer cut short)
};

class FakeUpdateDist {
 public:
  FakeUpdateDist();
  ~FakeUpdateDist();

  std::string base(DistHost host) const;
  // Release base and mirror base (the mirror domain is the mirror's host and port).
  UpdateDistribution distribution() const;

  // Serves a file at a path of a host ("/latest/release.json" on the mirror is served at
  // "/__builds/latest/release.json").
  void put(DistHost host, const std::string& path, DistFile file);
  void remove(DistHost host, const std::string& path);
  // The manifest and, when a key is given, its detached signature, on both hosts.
  void publishManifest(const nlohmann::json& manifest, const GpgKey* key);
  // A package at "/<version>/<key>" and "/latest/<key>" on both hosts; its manifest entry.
  nlohmann::json publishPackage(const std::string& key, const std::string& version,
                                const std::string& body);

  // Requests that reached a host at that path, in order.
  std::vector<fakes::FakeRequest> requests(DistHost host, const std::string& path) const;
  size_t requestCount() const { return server_->requestCount(); }
  fakes::FakeBackend& server() { return *server_; }

 private:
  static std::string hostPath(DistHost host, const std::string& path);
  std::unique_ptr<fakes::FakeBackend> server_;
  mutable std::mutex mu_;
  std::map<std::pair<int, std::string>, DistFile> files_;
};

// A package body of n bytes that differs at every position of a small period.
std::string packageBytes(size_t n, char seed = 'a');

}  // namespace quelvo::testing
