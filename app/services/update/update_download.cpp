/*
 * Fetches the signed manifest and the package files, trying candidate addresses in turn until one
 * passes every check. download() returns a file already present if its size and digest match;
 * otherwise downloadFrom() fills a ".part" file next to the target, checks it and renames it. A
 * failed address is remembered and reported only once the addresses run out, while a write error
 * ends the run at once. Digests are computed on a worker thread, so the awaiting coroutine does
 * not block its own.
 */
#include "services/update/update_download.h"

#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "foundation/gio_async.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/sha256.h"
#include "services/my_api/http/http_error.h"
#include "services/update/http_update_transport.h"
#include "services/update/update_failure.h"
#include "services/update_check/update_mirrors.h"

namespace quelvo {

namespace {
namespace fs = std::filesystem;
constexpr Logger kUpdateDownloadLog("UpdateDownloader");
constexpr size_t kDigestChunk = 1 << 20;

// The length of a regular file (not followed through a link), or nothing.
std::optional<int64_t> lengthOf(const std::string& path) {
  // lstat does not follow links, so a link, like a directory or a missing file, counts as absent.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return int64_t(st.st_size);
}

void removeQuietly(const std::string& path) { std::remove(path.c_str()); }

// Strict UTF-8 text of the bytes, or nothing.
bool isUtf8(std::string_view bytes) {
  return g_utf8_validate(bytes.data(), gssize(bytes.size()), nullptr);
}

std::string utf8Lossy(const std::string& bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

// Runs on the worker thread: reads the file itself and answers only its digest.
void digestOnWorker(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto* path = static_cast<const std::string*>(data);
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "cannot read %s",
                            path->c_str());
    return;
  }
  Sha256 sha;
  std::string buffer(kDigestChunk, '\0');
  while (in) {
    in.read(buffer.data(), std::streamsize(buffer.size()));
    // The last read usually fails for lack of bytes yet still delivers some: 2.5 MiB come as 1, 1
    // and 0.5 MiB.
    const auto n = in.gcount();
    if (n > 0) sha.update(std::string_view(buffer.data(), size_t(n)));
  }
  // End of file and read errors both stop the loop; without this test a read error would yield the
  // digest of a partial file.
  if (in.bad()) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "read error in %s", path->c_str());
    return;
  }
  g_task_return_pointer(task, g_strdup(sha.hexDigest().c_str()), g_free);
}
}  // namespace

UpdateDownloader::UpdateDownloader(std::shared_ptr<UpdateTransport> transport, Directory directory,
                                   Verifier verifier)
    : transport_(std::move(transport)),
      directory_(std::move(directory)),
      verifier_(std::move(verifier)) {}

Task<std::string> UpdateDownloader::sha256Of(std::string path) {
  // The worker gets a raw pointer; the string lives in this coroutine's frame until the await is
  // over, hence no destroy function for the task data.
  auto owned = std::make_unique<std::string>(std::move(path));
  std::string* data = owned.get();
  GioResult result = co_await gioAsync([data](GAsyncReadyCallback cb, gpointer ud) {
    GTask* task = g_task_new(nullptr, nullptr, cb, ud);
    g_task_set_task_data(task, data, nullptr);
    g_task_run_in_thread(task, digestOnWorker);
    g_object_unref(task);
  });
  GError* error = nullptr;
  gchar* hex = static_cast<gchar*>(g_task_propagate_pointer(G_TASK(result.get()), &error));
  if (!hex) {
    std::string message = error ? error->message : "digest failed";
    if (error) g_error_free(error);
    throw std::runtime_error(message);
  }
  std::string out = hex;
  g_free(hex);
  co_return out;
}

// Version "2.1+ beta" becomes "2.1-beta", since the run "+ " gives one '-'. The digest digits tell
// two builds of one version apart.
std::string UpdateDownloader::fileNameFor(const ReleaseFile& file) {
  std::string name;
  bool inRun = false;
  for (char c : file.version) {
    const bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
    if (keep) {
      name.push_back(c);
      inRun = false;
    } else if (!inRun) {
      name.push_back('-');
      inRun = true;
    }
  }
  return name + "-" + file.sha256.substr(0, 12) + "-" + file.key;
}

Task<SignedManifest> UpdateDownloader::fetchSignedManifest(bool preferMirror) {
  // Set when an address answered with something unusable. It outranks unreachable addresses: one
  // timeout and one bad signature report integrity, not network.
  bool signatureFailed = false;
  for (const auto& url : UpdateMirrors::candidates({UpdateMirrors::manifestUri()}, preferMirror)) {
    std::string bytes, signature;
    try {
      bytes = co_await transport_->getBytes(url);
      signature = utf8Lossy(co_await transport_->getBytes(url + ".asc"));
    } catch (const std::exception& e) {
      kUpdateDownloadLog.debug("manifest {}: {}", url, e.what());
      continue;
    }
    // The signature covers the raw bytes, so it is checked before they are parsed.
    if (verifier_(bytes, signature) && isUtf8(bytes)) {
      auto value = parseJsonBounded(bytes);
      if (!value.is_discarded()) {
        if (auto manifest = ReleaseManifest::tryParse(value)) {
          co_return SignedManifest{std::move(*manifest),
                                   UpdateMirrors::onReleaseHost(url) ? "bucket" : "mirror"};
        }
      }
    }
    signatureFailed = true;
  }
  if (signatureFailed) throw UpdateFailure(UpdateFailureKind::integrity, "signature");
  throw UpdateFailure(UpdateFailureKind::network, "manifest_unreachable");
}

Task<std::string> UpdateDownloader::download(ReleaseFile file, UpdateCancel cancel,
                                             Progress progress, bool preferMirror) {
  std::string dir;
  try {
    dir = directory_();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(fs::symlink_status(dir)))
      throw std::runtime_error("not a directory");
  } catch (const std::exception& e) {
    kUpdateDownloadLog.debug("updates directory: {}", e.what());
    throw UpdateFailure(UpdateFailureKind::disk, "mkdir");
  }
  std::string target = (fs::path(dir) / fileNameFor(file)).string();
  // An absent length is unequal to every size, so a missing file falls through; the digest is
  // computed only when the size fits.
  if (lengthOf(target) == file.bytes) {
    if (co_await sha256Of(target) == file.sha256) {
      if (progress) progress(file.bytes, file.bytes);
      co_return target;
    }
    removeQuietly(target);
  }
  // downloadFrom() takes file by reference, which stays valid because this frame lives until run
  // has finished.
  auto run =
      downloadFrom(file, std::move(cancel), std::move(progress), preferMirror, std::move(target));
  co_return co_await run;
}

Task<std::string> UpdateDownloader::downloadFrom(const ReleaseFile& file, UpdateCancel cancel,
                                                 Progress progress, bool preferMirror,
                                                 std::string target) {
  const std::string part = target + ".part";
  std::optional<UpdateFailure> last;
  for (const auto& url : UpdateMirrors::candidates(file.urls(), preferMirror)) {
    if (cancel.cancelled()) break;
    // What an earlier address or run left is continued: with 400 of 1000 bytes present, offset is
    // 400. A part of 1000 or more is deleted and starts from 0.
    int64_t offset = lengthOf(part).value_or(0);
    if (offset >= file.bytes) {
      removeQuietly(part);
      offset = 0;
    }
    try {
      const int64_t total = file.bytes;
      std::function<void(int64_t)> onPiece = [progress, total](int64_t received) {
        if (progress) progress(received, total);
      };
      // Started first, then awaited: a temporary argument inside co_await is destroyed twice by
      // g++ 12.
      auto transfer = transport_->download(url, part, cancel, offset, std::move(onPiece));
      co_await transfer;
    } catch (const UpdateFileError& e) {
      kUpdateDownloadLog.debug("write {}: {}", part, e.what());
      throw UpdateFailure(UpdateFailureKind::disk, "write");
    } catch (const std::exception& e) {
      // A transfer that threw after a cancel leaves the loop, so "cancelled" is reported and no
      // further address is tried.
      if (cancel.cancelled()) break;
      kUpdateDownloadLog.debug("download {}: {}", url, e.what());
      last = UpdateFailure(UpdateFailureKind::network, "download");
      continue;
    }
    const auto length = lengthOf(part).value_or(-1);
    if (length != file.bytes) {
      // A short part, say 700 of 1000 bytes, stays for the next address to continue; one that is
      // too long cannot be continued.
      if (length > file.bytes) removeQuietly(part);
      last = UpdateFailure(UpdateFailureKind::integrity, "size");
      continue;
    }
    if (co_await sha256Of(part) == file.sha256) {
      // Both names are in one directory, so the rename replaces any older target in one step.
      if (std::rename(part.c_str(), target.c_str()) != 0) {
        throw UpdateFailure(UpdateFailureKind::disk, "rename");
      }
      co_return target;
    }
    // The digest does not tell which bytes are wrong, so the next address starts from nothing.
    removeQuietly(part);
    last = UpdateFailure(UpdateFailureKind::integrity, "sha256");
  }
  // Tested first, so a cancel wins over an earlier address's failure; last holds only the most
  // recent one.
  if (cancel.cancelled()) throw UpdateFailure(UpdateFailureKind::network, "cancelled");
  if (last) throw *last;
  throw UpdateFailure(UpdateFailureKind::network, "download");
}

// keep is a bare file name: a full path would match no entry, and the package would be deleted
// too.
void UpdateDownloader::prune(std::optional<std::string> keep) {
  try {
    const fs::path dir = directory_();
    std::error_code ec;
    // A link in place of the directory is not followed.
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& entry = it->path();
      const std::string name = entry.filename().string();
      if (keep && (name == *keep || name == *keep + ".part")) continue;
      // Separate from ec, so an entry that cannot be deleted does not end the loop.
      std::error_code removeError;
      // remove_all deletes a link itself, never what it points to.
      fs::remove_all(entry, removeError);
    }
  } catch (const std::exception& e) {
    kUpdateDownloadLog.debug("prune: {}", e.what());
  }
}

}  // namespace quelvo
