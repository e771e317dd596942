/*
 * Serves a table of files from a TLS backend with two bases, so that updater code can fetch
 * manifests and packages over real HTTPS. put and the publish methods fill files_, keyed by base
 * number and served path; the fallback handler looks requests up there and shapes the answer from
 * the DistFile flags. mu_ guards the table between test and handler. The constructor also
 * registers a session configurer that trusts the server's certificate.
 */
#include "fake_update_dist.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "foundation/sha256.h"
#include "gpg_key.h"
#include "services/my_api/http/http_session_factory.h"

namespace quelvo::testing {

using fakes::FakeRequest;
using fakes::FakeResponse;

FakeUpdateDist::FakeUpdateDist() {
  server_ = fakes::FakeBackend::started({.bases = 2, .tls = true});
  const std::string caFile = server_->certificateFile();
  HttpSessionFactory::addConfigurer([caFile](SoupSession* session) {
    GTlsDatabase* db = g_tls_file_database_new(caFile.c_str(), nullptr);
    if (db) {
      soup_session_set_tls_database(session, db);
      g_object_unref(db);
    }
  });
  server_->setFallback([this](const FakeRequest& r) {
    DistFile file;
    {
      // The entry is copied out under the lock, so a later put or remove cannot change an answer
      // being built.
      std::lock_guard lock(mu_);
      auto it = files_.find({r.base, r.fullPath});
      if (it == files_.end()) return FakeResponse::text(404, "not found");
      file = it->second;
    }
    if (file.status != 200) return FakeResponse::text(file.status, "");
    std::string body = file.body;
    if (file.cutAt) body = body.substr(0, *file.cutAt);
    const auto range = r.header("Range");
    if (!range || file.ignoreRange || range->rfind("bytes=", 0) != 0) {
      return FakeResponse::text(200, body, "application/octet-stream");
    }
    const size_t from = std::stoul(range->substr(6));
    if (from >= file.body.size()) return FakeResponse::text(416, "");
    // The total comes from the uncut body: with 10 bytes, cutAt 4 and "bytes=2-", the answer
    // carries 2 bytes but claims "bytes 2-9/10".
    const size_t total = file.body.size();
    return FakeResponse::text(206, from < body.size() ? body.substr(from) : "",
                              "application/octet-stream")
        .header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(total - 1) +
                                     "/" + std::to_string(total));
  });
}

FakeUpdateDist::~FakeUpdateDist() {
  // The server goes first because its handler uses mu_ and files_, which are declared after
  // server_ and would otherwise be destroyed before it.
  server_.reset();
  HttpSessionFactory::resetForTest();
}

std::string FakeUpdateDist::base(DistHost host) const {
  return "https://127.0.0.1:" + std::to_string(server_->port(int(host)));
}

UpdateDistribution FakeUpdateDist::distribution() const {
  return {base(DistHost::release), base(DistHost::mirror),
          "127.0.0.1:" + std::to_string(server_->port(1))};
}

std::string FakeUpdateDist::hostPath(DistHost host, const std::string& path) {
  return host == DistHost::mirror ? "/__builds" + path : path;
}

void FakeUpdateDist::put(DistHost host, const std::string& path, DistFile file) {
  std::lock_guard lock(mu_);
  files_[{int(host), hostPath(host, path)}] = std::move(file);
}

void FakeUpdateDist::remove(DistHost host, const std::string& path) {
  std::lock_guard lock(mu_);
  files_.erase({int(host), hostPath(host, path)});
}

// Signs the very text that is served, so the signature matches byte for byte. A null key leaves an
// earlier .asc entry in the table.
void FakeUpdateDist::publishManifest(const nlohmann::json& manifest, const GpgKey* key) {
  const std::string text = manifest.dump(2);
  for (DistHost host : {DistHost::release, DistHost::mirror}) {
    put(host, "/latest/release.json", {text});
    if (key) put(host, "/latest/release.json.asc", {key->sign(text)});
  }
}

nlohmann::json FakeUpdateDist::publishPackage(const std::string& key, const std::string& version,
                                              const std::string& body) {
  for (DistHost host : {DistHost::release, DistHost::mirror}) {
    put(host, "/" + version + "/" + key, {body});
    put(host, "/latest/" + key, {body});
  }
  return {{"key", key},
          {"version_v2", version},
          {"bytes", body.size()},
          {"sha256", sha256Hex(body)},
          {"url", base(DistHost::release) + "/latest/" + key},
          {"versioned_url", base(DistHost::release) + "/" + version + "/" + key}};
}

std::vector<FakeRequest> FakeUpdateDist::requests(DistHost host, const std::string& path) const {
  std::vector<FakeRequest> out;
  for (auto& r : server_->requests()) {
    if (r.base == int(host) && r.fullPath == hostPath(host, path)) out.push_back(r);
  }
  return out;
}

std::string packageBytes(size_t n, char seed) {
  std::string s(n, '\0');
  // Stepping by 7 visits all 26 letters before repeating, and i / 251 shifts the pattern, so data
  // spliced 26 bytes off does not match throughout a long body. With seed 'a', index 4 gives 28 %
  // 26 = 2, a 'c'.
  for (size_t i = 0; i < n; ++i) s[i] = char(seed + (i * 7 + i / 251) % 26);
  return s;
}

}  // namespace quelvo::testing
