#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_update_dist.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/site_endpoint.h"
#include "services/update_check/app_version.h"
#include "services/update_check/release_manifest.h"
#include "services/update_check/update_mirrors.h"
#include "update_test_support.h"

namespace quelvo {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::DistFile;
using testing::DistHost;

const std::string kUpdateCheckDeb = "quelvovpn-desktop_amd64.deb";
const std::string kUpdateCheckRpm = "quelvovpn-desktop_x86_64.rpm";
const std::string kDigest(64, 'a');

TEST(AppVersion, ParsesOnlyTheDocumentedForm) {
  struct Case {
    const char* text;
    bool parses;
    const char* marketing;
    std::optional<uint64_t> build;
  } cases[] = {
      {"1.4.0", true, "1.4.0", std::nullopt}, {"v1.4", true, "1.4.0", std::nullopt},
      {"  2  ", true, "2.0.0", std::nullopt}, {"\u00a01.4.0+7\u2003", true, "1.4.0", 7},
      {"1.4.0+120", true, "1.4.0", 120},      {"V1.4", false, "", std::nullopt},
      {"1.4.0-rc1", false, "", std::nullopt}, {"1.2.3.4", false, "", std::nullopt},
      {"", false, "", std::nullopt},          {"1.", false, "", std::nullopt},
      {"1.4+", false, "", std::nullopt},      {"99999999999999999999999", false, "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = AppVersion::tryParse(std::string_view(c.text));
    ASSERT_EQ(v.has_value(), c.parses) << c.text;
    if (!v) continue;
    EXPECT_EQ(v->marketing(), c.marketing) << c.text;
    EXPECT_EQ(v->build(), c.build) << c.text;
  }
  EXPECT_FALSE(AppVersion::tryParse(std::nullopt));
}

TEST(AppVersion, ComparisonsTreatAMissingBuildAsEqual) {
  struct Case {
    const char *a, *b;
    int marketing, full;
  } cases[] = {
      {"1.4.0", "1.4.0+120", 0, 0},  {"1.4.0+120", "1.4.0+130", 0, -1},
      {"1.10.0", "1.9.9+999", 1, 1}, {"2", "1.99.99", 1, 1},
      {"1.4.1", "1.4.1+0", 0, 0},    {"1.4.0+9", "1.4.0+10", 0, -1},
  };
  const auto sign = [](int x) { return (x > 0) - (x < 0); };
  for (const auto& c : cases) {
    auto a = *AppVersion::tryParse(std::string_view(c.a));
    auto b = *AppVersion::tryParse(std::string_view(c.b));
    EXPECT_EQ(sign(a.compareMarketing(b)), c.marketing) << c.a << " " << c.b;
    EXPECT_EQ(sign(a.compareFull(b)), c.full) << c.a << " " << c.b;
    EXPECT_EQ(sign(b.compareFull(a)), -c.full) << c.b << " " << c.a;
  }
}

json entry(json overrides) {
  json e = {{"key", kUpdateCheckDeb},
            {"version_v2", "1.5.0"},
            {"bytes", 10},
            {"sha256", kDigest},
            {"url", "https://r.test/latest/x.deb"}};
  for (auto& [k, v] : overrides.items()) e[k] = v;
  return e;
}

TEST(ReleaseManifest, FileEntriesFollowTheirRules) {
  struct Case {
    const char* name;
    json entry;
    std::optional<std::string> fileVersion;  // in fileVersions
    bool valid;                              // a ReleaseFile
  } cases[] = {
      {"complete", entry({}), "1.5.0", true},
      {"version_v2 wins", entry({{"version", "1.4.9"}}), "1.5.0", true},
      {"null version_v2 falls back", entry({{"version_v2", nullptr}, {"version", "1.4.9"}}),
       "1.4.9", true},
      {"upper-case digest", entry({{"sha256", std::string(64, 'A')}}), "1.5.0", true},
      {"63 digits", entry({{"sha256", std::string(63, 'a')}}), "1.5.0", false},
      {"not hex", entry({{"sha256", std::string(63, 'a') + "g"}}), "1.5.0", false},
      {"zero bytes", entry({{"bytes", 0}}), "1.5.0", false},
      {"bytes as text", entry({{"bytes", "10"}}), "1.5.0", false},
      {"http url", entry({{"url", "http://r.test/x.deb"}}), "1.5.0", false},
      {"no url", entry({{"url", nullptr}}), "1.5.0", false},
      {"empty version", entry({{"version_v2", ""}}), std::nullopt, false},
      {"blank version counts", entry({{"version_v2", "  "}}), "  ", true},
      {"version kept as written", entry({{"version_v2", " 1.5.0 "}}), " 1.5.0 ", true},
      {"key not text", entry({{"key", 5}}), std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto m = ReleaseManifest::tryParse(json{{"version", "x"}, {"files", {c.entry}}});
    ASSERT_TRUE(m) << c.name;
    auto v = m->fileVersions.find(kUpdateCheckDeb);
    EXPECT_EQ(v == m->fileVersions.end() ? std::nullopt : std::optional<std::string>(v->second),
              c.fileVersion)
        << c.name;
    EXPECT_EQ(m->files.count(kUpdateCheckDeb), c.valid ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(ReleaseFile::tryParse(entry({{"version_v2", "\u00a01.5.0 "}}))->version, "1.5.0");
  auto upper = ReleaseFile::tryParse(entry({{"sha256", std::string(64, 'A')}}));
  EXPECT_EQ(upper->sha256, kDigest);
  auto httpVersioned =
      ReleaseFile::tryParse(entry({{"versioned_url", "http://r.test/1.5.0/x.deb"}}));
  ASSERT_TRUE(httpVersioned);
  EXPECT_EQ(httpVersioned->urls(), std::vector<std::string>{"https://r.test/latest/x.deb"});
  auto both = ReleaseFile::tryParse(entry({{"versioned_url", "https://r.test/1.5.0/x.deb"}}));
  EXPECT_EQ(both->urls(), (std::vector<std::string>{"https://r.test/1.5.0/x.deb",
                                                    "https://r.test/latest/x.deb"}));
}

TEST(ReleaseManifest, WholeDocumentRules) {
  // A later entry replaces the version; its record only when it is valid itself.
  auto m = ReleaseManifest::tryParse(json{
      {"files", {entry({}), "not an object", entry({{"version_v2", "1.6.0"}, {"bytes", 0}})}}});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->fileVersions.at(kUpdateCheckDeb), "1.6.0");
  EXPECT_EQ(m->files.at(kUpdateCheckDeb).version, "1.5.0");

  auto channels =
      ReleaseManifest::tryParse(json{{"channels", {{"stable", "2.0.0"}, {"beta", ""}}}});
  ASSERT_TRUE(channels);
  EXPECT_EQ(channels->channels, (std::map<std::string, std::string>{{"stable", "2.0.0"}}));
  EXPECT_EQ(ReleaseManifest::tryParse(json{{"version", "\u00a01.2 "}})->version, "1.2");

  for (const json& none : {json::array(), json("x"), json::object(), json{{"version", "  "}},
                           json{{"files", {entry({{"key", nullptr}})}}}}) {
    EXPECT_FALSE(ReleaseManifest::tryParse(none)) << none.dump();
  }
}

class MirrorTest : public ::testing::Test {
 protected:
  MirrorTest() {
    UpdateDistribution::overrideForTest(
        UpdateDistribution{"https://releases.test", "https://mirror.test", "mirror.test"});
  }
  ~MirrorTest() override { UpdateDistribution::overrideForTest(std::nullopt); }
};

TEST_F(MirrorTest, CandidatesPutPrimariesOrMirrorsFirstWithoutRepeats) {
  const std::vector<std::string> urls{"https://releases.test/1.5.0/x.deb",
                                      "https://releases.test/latest/x.deb"};
  EXPECT_EQ(UpdateMirrors::candidates(urls, false),
            (std::vector<std::string>{urls[0], urls[1], "https://mirror.test/__builds/1.5.0/x.deb",
                                      "https://mirror.test/__builds/latest/x.deb"}));
  EXPECT_EQ(
      UpdateMirrors::candidates(urls, true),
      (std::vector<std::string>{"https://mirror.test/__builds/1.5.0/x.deb",
                                "https://mirror.test/__builds/latest/x.deb", urls[0], urls[1]}));
  EXPECT_EQ(UpdateMirrors::candidates({UpdateMirrors::manifestUri(), UpdateMirrors::manifestUri()},
                                      false),
            (std::vector<std::string>{"https://releases.test/latest/release.json",
                                      "https://mirror.test/__builds/latest/release.json"}));
  // Only https addresses on the release host have a mirror; query and fragment stay behind.
  EXPECT_EQ(UpdateMirrors::mirrorOf("https://releases.test/a?b=1#c"),
            "https://mirror.test/__builds/a");
  EXPECT_EQ(UpdateMirrors::mirrorOf("https://releases.test/1.5.0%2B3/a%20b.deb"),
            "https://mirror.test/__builds/1.5.0%2B3/a%20b.deb");
  EXPECT_FALSE(UpdateMirrors::mirrorOf("http://releases.test/a"));
  EXPECT_FALSE(UpdateMirrors::mirrorOf("https://other.test/a"));
  EXPECT_EQ(UpdateMirrors::candidates({"https://other.test/a"}, true),
            std::vector<std::string>{"https://other.test/a"});
  EXPECT_TRUE(UpdateMirrors::preferMirrorFor("https://www.mirror.test"));
  EXPECT_FALSE(UpdateMirrors::preferMirrorFor("https://site.test"));
}

TEST(UpdateOffer, LabelShowsTheBuildOnlyForTheSameMarketingVersion) {
  struct Case {
    const char *offer, *running, *label;
  } cases[] = {
      {"1.4.0+130", "1.4.0+120", "1.4.0 (130)"}, {"1.4.0+130", "1.3.2", "1.4.0"},
      {"1.4.0", "1.4.0+120", "1.4.0"},           {"v1.4+130", "", "1.4.0"},
      {"odd-version", "1.0.0", "odd-version"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((UpdateOffer{c.offer, UpdateTarget::download, ""}.label(c.running)), c.label)
        << c.offer;
  }
}

TEST(UpdateOffer, OfferedOnlyWhenTheFileVersionIsNewer) {
  ReleaseManifest m;
  m.fileVersions = {{kUpdateCheckDeb, " 1.4.0+130\t"}, {kUpdateCheckRpm, "garbage"}};
  UpdateOfferInput in;
  in.manifest = &m;
  in.package = LinuxPackage::deb;
  in.siteBase = "https://site.test//";
  in.runningVersion = "1.4.0";
  EXPECT_FALSE(updateOffer(in));  // equal under the full comparison
  in.runningVersion = "1.4.0+120";
  EXPECT_EQ(updateOffer(in),
            (UpdateOffer{"1.4.0+130", UpdateTarget::download, "https://site.test/download"}));
  in.runningVersion = "bad";
  EXPECT_FALSE(updateOffer(in));
  in.runningVersion = "1.0.0";
  in.package = LinuxPackage::rpm;
  EXPECT_FALSE(updateOffer(in));
  in.package = std::nullopt;
  EXPECT_FALSE(updateOffer(in));
  EXPECT_EQ(directUpdateKey("", LinuxPackage::rpm), kUpdateCheckRpm);
}

class UpdateCheckTest : public testing::UpdateTestBase {};

TEST_F(UpdateCheckTest, DismissalHidesEveryVersionNotNewerThanTheStoredOne) {
  EXPECT_FALSE(await(UpdateCheck::isDismissed("1.5.0")));
  struct Case {
    const char *stored, *offer;
    bool dismissed;
  } cases[] = {
      {"1.5.0", "1.5.0", true},  {"1.5.0", "1.5.0+9", true},     {"1.5.0", "1.4.0", true},
      {"1.5.0", "1.5.1", false}, {"1.5.0+9", "1.5.0+10", false}, {"weird", "weird", true},
      {"weird", "1.0.0", false},
  };
  for (const auto& c : cases) {
    await(UpdateCheck::dismiss(c.stored));
    EXPECT_EQ(await(UpdateCheck::isDismissed(c.offer)), c.dismissed) << c.stored << " " << c.offer;
  }
}

TEST_F(UpdateCheckTest, InstallationDetection) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string processor;
    int rpmExit;
    std::optional<LinuxPackage> package;
    bool repo;
  } cases[] = {
      {"deb", {"var/lib/dpkg/info/quelvovpn-desktop.list"}, "x86_64", 1, LinuxPackage::deb, false},
      {"deb with sources",
       {"var/lib/dpkg/info/quelvovpn-desktop.list", "etc/apt/sources.list.d/quelvovpn.sources"},
       "x86_64",
       1,
       LinuxPackage::deb,
       true},
      {"rpm", {"usr/bin/rpm"}, "x64", 0, LinuxPackage::rpm, false},
      {"rpm with upper-case repo",
       {"usr/bin/rpm", "etc/yum.repos.d/QUELVOVPN.repo"},
       "x86_64",
       0,
       LinuxPackage::rpm,
       true},
      {"rpm repo of another ending",
       {"usr/bin/rpm", "etc/yum.repos.d/quelvovpn.repo.bak"},
       "x86_64",
       0,
       LinuxPackage::rpm,
       false},
      {"rpm without the package", {"usr/bin/rpm"}, "x86_64", 1, std::nullopt, false},
      {"nothing", {}, "x86_64", 0, std::nullopt, false},
      {"arm64", {"var/lib/dpkg/info/quelvovpn-desktop.list"}, "arm64", 0, std::nullopt, false},
  };
  for (const auto& c : cases) {
    testing::TempTree tree;
    for (const auto& f : c.files) tree.write(f);
    runner->exitCode = c.rpmExit;
    auto info = await(LinuxInstallInfo::detect({tree.str(), c.processor, runner}));
    ASSERT_EQ(info.has_value(), c.package.has_value()) << c.name;
    if (!info) continue;
    EXPECT_EQ(info->package, *c.package) << c.name;
    EXPECT_EQ(info->repoConfigured, c.repo) << c.name;
  }
  EXPECT_EQ(runner->runs.back(), (std::vector<std::string>{"rpm", "-q", "quelvovpn-desktop"}));
}

class UpdateCheckFetchTest : public testing::UpdateTestBase {
 protected:
  UpdateCheckFetchTest() {
    UpdateDistribution::overrideForTest(dist.distribution());
    UpdateCheck::hooks().siteBase = [] { return std::string("https://site.test/"); };
    manifest = {{"files", {entry({{"version_v2", "1.5.0"}})}}};
    dist.publishManifest(manifest, nullptr);
  }
  UpdateCheckResult check(bool force = false) { return await(UpdateCheck::check(force)); }
  size_t manifestRequests(DistHost host) {
    return dist.requests(host, "/latest/release.json").size();
  }

  testing::FakeUpdateDist dist;
  json manifest;
};

TEST_F(UpdateCheckFetchTest, AFetchedManifestAnswersForFourHours) {
  auto first = check();
  ASSERT_TRUE(first.offer);
  EXPECT_EQ(*first.offer,
            (UpdateOffer{"1.5.0", UpdateTarget::download, "https://site.test/download"}));
  EXPECT_TRUE(first.ok);
  EXPECT_TRUE(first.supported);
  ASSERT_EQ(manifestRequests(DistHost::release), 1u);
  EXPECT_EQ(dist.requests(DistHost::release, "/latest/release.json")[0].header("Cache-Control"),
            "no-cache");
  auto record = json::parse(*prefs().getString(kUpdateSourcesPref));
  EXPECT_EQ(record["platform"], "linux");
  EXPECT_EQ(record["manifest"], manifest);

  clock.jumpWallClock(std::chrono::hours(3));
  EXPECT_TRUE(check().offer);
  EXPECT_EQ(manifestRequests(DistHost::release), 1u);
  EXPECT_TRUE(check(true).offer);  // forced: fetched again
  EXPECT_EQ(manifestRequests(DistHost::release), 2u);
  clock.jumpWallClock(std::chrono::hours(4) + 1s);
  check();
  EXPECT_EQ(manifestRequests(DistHost::release), 3u);
}

TEST_F(UpdateCheckFetchTest, StoredRecordsThatAreNotUsed) {
  const auto store = [&](json record) {
    await(prefs().setString(kUpdateSourcesPref, record.dump()));
    const size_t before = manifestRequests(DistHost::release);
    check();
    return manifestRequests(DistHost::release) - before;
  };
  json good = {{"at", "2026-01-01T00:00:00"}, {"manifest", manifest}};
  EXPECT_EQ(store(good), 0u);
  json future = good;
  future["at"] = "2026-01-01T05:00:00";
  EXPECT_EQ(store(future), 1u);
  json otherPlatform = good;
  otherPlatform["platform"] = "ios";
  EXPECT_EQ(store(otherPlatform), 1u);
  json noManifest = good;
  noManifest.erase("manifest");
  EXPECT_EQ(store(noManifest), 1u);
  await(prefs().setString(kUpdateSourcesPref, "{not json"));
  check();
  EXPECT_EQ(manifestRequests(DistHost::release), 4u);
}

TEST_F(UpdateCheckFetchTest, FallsBackToTheMirrorAndKeepsTheOldRecordWhenEverythingFails) {
  dist.put(DistHost::release, "/latest/release.json", {"", 404});
  auto viaMirror = check(true);
  EXPECT_TRUE(viaMirror.offer);
  EXPECT_EQ(manifestRequests(DistHost::mirror), 1u);
  const auto stored = prefs().getString(kUpdateSourcesPref);

  dist.put(DistHost::mirror, "/latest/release.json", {"[\"not a manifest\"]"});
  auto failed = check(true);
  EXPECT_FALSE(failed.offer);
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.supported);
  EXPECT_EQ(prefs().getString(kUpdateSourcesPref), stored);
}

TEST_F(UpdateCheckFetchTest, APreferredMirrorIsAskedFirst) {
  UpdateCheck::hooks().siteBase = [&] { return dist.base(DistHost::mirror); };
  EXPECT_TRUE(check(true).offer);
  EXPECT_EQ(manifestRequests(DistHost::mirror), 1u);
  EXPECT_EQ(manifestRequests(DistHost::release), 0u);
}

TEST_F(UpdateCheckFetchTest, TheSiteBaseSavedInAnEarlierRunLeadsTheOfferAndTheMirrorOrder) {
  EndpointConfig config = EndpointConfig::builtIn();
  config.site = {"https://site.test", dist.base(DistHost::mirror)};
  EndpointConfig::setCurrentForTest(config);
  SiteEndpoint::resetForTest();
  await(prefs().setString("site_endpoint_selected", dist.base(DistHost::mirror)));
  const auto defaults = UpdateCheckHooks::defaults();
  UpdateCheck::hooks().restoreSite = defaults.restoreSite;
  UpdateCheck::hooks().siteBase = defaults.siteBase;

  auto r = check(true);
  SiteEndpoint::resetForTest();
  EndpointConfig::resetForTest();
  ASSERT_TRUE(r.offer);
  EXPECT_EQ(r.offer->uri, dist.base(DistHost::mirror) + "/download");
  EXPECT_EQ(manifestRequests(DistHost::mirror), 1u);
  EXPECT_EQ(manifestRequests(DistHost::release), 0u);
}

TEST_F(UpdateCheckFetchTest, UnsupportedInstallationsFetchNothing) {
  processor = "arm64";
  auto r = check(true);
  EXPECT_FALSE(r.offer);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.supported);
  EXPECT_FALSE(await(UpdateCheck::isSupported()));
  EXPECT_EQ(dist.requestCount(), 0u);
}

TEST_F(UpdateCheckFetchTest, DisabledAndVersionlessChecksReportUnsupported) {
  running = "";
  UpdateCheck::hooks().packageVersion = [] { return std::string(); };
  auto versionless = check(true);
  EXPECT_FALSE(versionless.supported);
  EXPECT_TRUE(versionless.ok);
  {
    TestModeSwitch::Force off(updateCheckSwitch, false);
    auto r = check(true);
    EXPECT_FALSE(r.supported);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(await(UpdateCheck::isSupported()));
  }
  EXPECT_EQ(dist.requestCount(), 0u);
}

TEST_F(UpdateCheckFetchTest, TheInstallationIsDetectedOncePerProcess) {
  EXPECT_TRUE(await(UpdateCheck::isSupported()));
  std::filesystem::remove(root.file("var/lib/dpkg/info/quelvovpn-desktop.list"));
  EXPECT_TRUE(await(UpdateCheck::isSupported()));
}

}  // namespace
}  // namespace quelvo
