#pragma once
// Puts a published package on disk, complete and exactly as signed: the manifest is fetched with
// its detached signature and trusted only when that verifies; the package is downloaded through
// a resumable ".part" file from its addresses and their mirrors, checked for size and SHA-256,
// and only then renamed into place.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/task.h"
#include "services/update/update_cancel.h"
#include "services/update_check/release_manifest.h"

namespace quelvo {

class UpdateTransport;

struct SignedManifest {
  ReleaseManifest manifest;
  std::string source;  // "bucket" (the release host) or "mirror"
};

class UpdateDownloader {
 public:
  using Directory = std::function<std::string()>;  // throws when there is none
  using Verifier = std::function<bool(std::string_view document, std::string_view signature)>;
  using Progress = std::function<void(int64_t received, int64_t total)>;

  UpdateDownloader(std::shared_ptr<UpdateTransport> transport, Directory directory,
                   Verifier verifier);

  // Fails with UpdateFailure (network, "manifest_unreachable") or (integrity, "signature").
  Task<SignedManifest> fetchSignedManifest(bool preferMirror);
  // The package's path. Fails with an UpdateFailure; a failing digest run passes through.
  Task<std::string> download(ReleaseFile file, UpdateCancel cancel, Progress progress,
                             bool preferMirror);
  // Deletes every entry of the updates directory but `keep` and its ".part"; never fails and
  // never follows a symbolic link.
  void prune(std::optional<std::string> keep = std::nullopt);

  // Lower-case hex SHA-256 of a file's content, computed on a worker thread.
  static Task<std::string> sha256Of(std::string path);
  // "<version, runs of other than [A-Za-z0-9.] as one '-'>-<12 digest digits>-<key>"
  static std::string fileNameFor(const ReleaseFile& file);

 private:
  Task<std::string> downloadFrom(const ReleaseFile& file, UpdateCancel cancel, Progress progress,
                                 bool preferMirror, std::string target);
  std::shared_ptr<UpdateTransport> transport_;
  Directory directory_;
  Verifier verifier_;
};

}  // namespace quelvo
