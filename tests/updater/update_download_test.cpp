#include "services/update/update_download.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fake_update_dist.h"
#include "foundation/sha256.h"
#include "gpg_key.h"
#include "services/update/http_update_transport.h"
#include "services/update/release_key.h"
#include "services/update/release_signature.h"
#include "services/update/update_failure.h"
#include "services/update_check/update_mirrors.h"
#include "update_test_support.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::DistFile;
using testing::DistHost;
using testing::GpgKey;

const std::string kUpdateDownloadDeb = "quelvovpn-desktop_amd64.deb";

class DownloaderTest : public testing::UpdateTestBase {
 protected:
  DownloaderTest() {
    UpdateDistribution::overrideForTest(dist.distribution());
    body = testing::packageBytes(600 * 1024);
    entry = dist.publishPackage(kUpdateDownloadDeb, "1.5.0+7", body);
    file = *ReleaseFile::tryParse(entry);
    dir = updates.file("updates");
  }

  UpdateFailure failureOf(const Task<std::string>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); }));
    try {
      task.get();
    } catch (const UpdateFailure& f) {
      return f;
    }
    ADD_FAILURE() << "no UpdateFailure";
    return UpdateFailure(UpdateFailureKind::network, "none");
  }
  UpdateFailure manifestFailure(bool preferMirror = false) {
    auto t = downloader.fetchSignedManifest(preferMirror);
    EXPECT_TRUE(runMainLoopUntil([&] { return t.done(); }));
    try {
      t.get();
    } catch (const UpdateFailure& f) {
      return f;
    }
    ADD_FAILURE() << "no UpdateFailure";
    return UpdateFailure(UpdateFailureKind::network, "none");
  }
  Task<std::string> start(UpdateCancel cancel = {}) {
    return downloader.download(
        file, cancel,
        [this](int64_t r, int64_t t) {
          progress.push_back({r, t});
        },
        false);
  }
  std::string target() const { return dir + "/" + UpdateDownloader::fileNameFor(file); }
  std::string part() const { return target() + ".part"; }
  void writePart(const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(part(), std::ios::binary) << bytes;
  }
  std::vector<fakes::FakeRequest> packageRequests() {
    std::vector<fakes::FakeRequest> out;
    for (auto& r : dist.server().requests()) {
      if (r.fullPath.find(kUpdateDownloadDeb) != std::string::npos) out.push_back(r);
    }
    return out;
  }

  testing::FakeUpdateDist dist;
  testing::TempTree updates;
  const GpgKey& key = GpgKey::shared();
  ReleaseKeyOverride trust{key.releaseKey()};
  std::string dir;
  UpdateDownloader downloader{std::make_shared<HttpUpdateTransport>(), [this] { return dir; },
                              ReleaseSignature::verify};
  std::string body;
  json entry;
  ReleaseFile file;
  std::vector<std::pair<int64_t, int64_t>> progress;
};

TEST_F(DownloaderTest, FileNamesKeepVersionsAndDigestsApart) {
  ReleaseFile f = file;
  f.version = "1.4.0+130";
  f.sha256 = "0123456789ab" + std::string(52, 'c');
  EXPECT_EQ(UpdateDownloader::fileNameFor(f), "1.4.0-130-0123456789ab-" + kUpdateDownloadDeb);
  f.version = "1.4.0 ++ beta/../x";
  EXPECT_EQ(UpdateDownloader::fileNameFor(f), "1.4.0-beta-..-x-0123456789ab-" + kUpdateDownloadDeb);
}

TEST_F(DownloaderTest, TheSignedManifestComesFromTheFirstHostWhoseSignatureVerifies) {
  const json manifest = {{"files", {entry}}};
  dist.publishManifest(manifest, &key);
  auto bucket = await(downloader.fetchSignedManifest(false));
  EXPECT_EQ(bucket.source, "bucket");
  EXPECT_EQ(bucket.manifest.files.at(kUpdateDownloadDeb).sha256, sha256Hex(body));

  // The release host's signature is another key's: the mirror's manifest is used.
  dist.put(DistHost::release, "/latest/release.json.asc",
           {GpgKey::shared(2048, 1).sign(manifest.dump(2))});
  EXPECT_EQ(await(downloader.fetchSignedManifest(false)).source, "mirror");

  // Bad signature on one host, the other unreachable: an integrity failure.
  dist.put(DistHost::mirror, "/latest/release.json.asc", {"", 503});
  EXPECT_EQ(manifestFailure(), UpdateFailure(UpdateFailureKind::integrity, "signature"));
  // Signed bytes that are no manifest count as a signature failure too.
  dist.put(DistHost::release, "/latest/release.json", {"[1]"});
  dist.put(DistHost::release, "/latest/release.json.asc", {key.sign("[1]")});
  EXPECT_EQ(manifestFailure(), UpdateFailure(UpdateFailureKind::integrity, "signature"));
  // Neither host serves the signature file.
  dist.remove(DistHost::release, "/latest/release.json.asc");
  EXPECT_EQ(manifestFailure(), UpdateFailure(UpdateFailureKind::network, "manifest_unreachable"));
}

TEST_F(DownloaderTest, ADownloadTriesTheVersionedAddressFirstAndRenamesOnlyAVerifiedFile) {
  const std::string path = await(start());
  EXPECT_EQ(path, target());
  EXPECT_EQ(testing::slurp(path), body);
  EXPECT_FALSE(fs::exists(part()));
  auto requests = packageRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].fullPath, "/1.5.0+7/" + kUpdateDownloadDeb);
  EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
  EXPECT_FALSE(requests[0].header("Range"));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>(file.bytes, file.bytes)));

  // Present and matching: no request, one progress call.
  progress.clear();
  EXPECT_EQ(await(start()), target());
  EXPECT_EQ(packageRequests().size(), 1u);
  EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{file.bytes, file.bytes}}));

  // Present with the right length and a wrong digest: deleted and fetched again.
  std::string corrupt = body;
  corrupt[10] ^= 1;
  std::ofstream(target(), std::ios::binary | std::ios::trunc) << corrupt;
  EXPECT_EQ(testing::slurp(await(start())), body);
  EXPECT_EQ(packageRequests().size(), 2u);
}

TEST_F(DownloaderTest, APartialFileIsResumedWithARangeOrRestartedOnA200) {
  const size_t half = body.size() / 2;
  writePart(body.substr(0, half));
  EXPECT_EQ(testing::slurp(await(start())), body);
  auto first = packageRequests();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].header("Range"), "bytes=" + std::to_string(half) + "-");
  EXPECT_GT(progress.front().first, int64_t(half));  // received counts from the offset

  fs::remove(target());
  writePart(std::string(half, 'x'));  // garbage: a 200 must replace it, not extend it
  for (DistHost h : {DistHost::release, DistHost::mirror}) {
    dist.put(h, "/1.5.0+7/" + kUpdateDownloadDeb, {body, 200, true});
  }
  EXPECT_EQ(testing::slurp(await(start())), body);

  // A partial file longer than the package starts over without a range.
  fs::remove(target());
  writePart(body + "tail");
  dist.server().clearRequests();
  EXPECT_EQ(testing::slurp(await(start())), body);
  EXPECT_FALSE(packageRequests().at(0).header("Range"));
}

TEST_F(DownloaderTest, ACutTransferIsResumedFromTheNextAddress) {
  DistFile cut{body};
  cut.cutAt = body.size() / 3;
  dist.put(DistHost::release, "/1.5.0+7/" + kUpdateDownloadDeb, cut);
  EXPECT_EQ(testing::slurp(await(start())), body);
  auto requests = packageRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].fullPath, "/latest/" + kUpdateDownloadDeb);
  EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(body.size() / 3) + "-");
}

TEST_F(DownloaderTest, MissingAddressesFallBackToTheMirror) {
  dist.put(DistHost::release, "/1.5.0+7/" + kUpdateDownloadDeb, {"", 404});
  dist.put(DistHost::release, "/latest/" + kUpdateDownloadDeb, {"", 404});
  EXPECT_EQ(testing::slurp(await(start())), body);
  auto requests = packageRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].base, int(DistHost::mirror));
  EXPECT_EQ(requests[2].fullPath, "/__builds/1.5.0+7/" + kUpdateDownloadDeb);
}

TEST_F(DownloaderTest, WrongSizesAndDigestsFailWithTheirReason) {
  for (DistHost h : {DistHost::release, DistHost::mirror}) {
    for (const std::string p : {"/1.5.0+7/", "/latest/"})
      dist.put(h, p + kUpdateDownloadDeb, {body + "extra"});
  }
  EXPECT_EQ(failureOf(start()), UpdateFailure(UpdateFailureKind::integrity, "size"));
  EXPECT_FALSE(fs::exists(part()));  // too long: deleted
  EXPECT_FALSE(fs::exists(target()));

  std::string other = body;
  other[body.size() - 1] ^= 1;
  for (DistHost h : {DistHost::release, DistHost::mirror}) {
    for (const std::string p : {"/1.5.0+7/", "/latest/"})
      dist.put(h, p + kUpdateDownloadDeb, {other});
  }
  EXPECT_EQ(failureOf(start()), UpdateFailure(UpdateFailureKind::integrity, "sha256"));
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_FALSE(fs::exists(target()));

  for (DistHost h : {DistHost::release, DistHost::mirror}) {
    for (const std::string p : {"/1.5.0+7/", "/latest/"})
      dist.put(h, p + kUpdateDownloadDeb, {"", 500});
  }
  EXPECT_EQ(failureOf(start()), UpdateFailure(UpdateFailureKind::network, "download"));
}

TEST_F(DownloaderTest, ACancelInTheBodyKeepsThePartialFileForTheNextRun) {
  body = testing::packageBytes(4 << 20, 'k');
  entry = dist.publishPackage(kUpdateDownloadDeb, "1.5.0+7", body);
  file = *ReleaseFile::tryParse(entry);
  UpdateCancel cancel;
  auto task = downloader.download(
      file, cancel, [&](int64_t, int64_t) { cancel.cancel(); }, false);
  EXPECT_EQ(failureOf(task), UpdateFailure(UpdateFailureKind::network, "cancelled"));
  EXPECT_EQ(packageRequests().size(), 1u);  // no other address after a cancel
  ASSERT_TRUE(fs::exists(part()));
  const auto kept = fs::file_size(part());
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, body.size());

  EXPECT_EQ(testing::slurp(await(start())), body);
  EXPECT_EQ(packageRequests().back().header("Range"), "bytes=" + std::to_string(kept) + "-");
}

TEST_F(DownloaderTest, AnUpdatesDirectoryThatCannotBeMadeIsADiskFailure) {
  updates.write("blocker", "a file");
  dir = updates.file("blocker");
  EXPECT_EQ(failureOf(start()), UpdateFailure(UpdateFailureKind::disk, "mkdir"));
  dir = updates.file("blocker/updates");
  EXPECT_EQ(failureOf(start()), UpdateFailure(UpdateFailureKind::disk, "mkdir"));
}

TEST_F(DownloaderTest, PruningKeepsTheComingFileAndNeverFollowsLinks) {
  const std::string keep = UpdateDownloader::fileNameFor(file);
  updates.write("updates/" + keep, "k");
  updates.write("updates/" + keep + ".part", "p");
  updates.write("updates/old.deb", "o");
  updates.write("updates/old-dir/inner", "i");
  updates.write("outside/precious", "must stay");
  fs::create_directory_symlink(updates.file("outside"), updates.file("updates/link"));

  downloader.prune(keep);
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{keep, keep + ".part"}));
  EXPECT_EQ(testing::slurp(updates.file("outside/precious")), "must stay");

  downloader.prune();
  EXPECT_TRUE(fs::is_empty(dir));
  // A link in place of the directory is left alone, and so is what it points to.
  fs::remove(dir);
  fs::create_directory_symlink(updates.file("outside"), dir);
  downloader.prune();
  EXPECT_TRUE(fs::exists(updates.file("outside/precious")));
  dir = updates.file("missing");
  downloader.prune();
}

}  // namespace
}  // namespace quelvo
