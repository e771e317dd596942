// Outside faults on demand, for tests that walk a road while the service misbehaves. The site
// route "POST /sim/fault" takes, in its query:
//   path=P&answer=A  every API call whose path is P or below it answers A from now on (no path:
//                    every API call); the longest path given wins. A is "truncated" (the real
//                    answer cut in half), "html" (a web page with status 200), "empty" (200 and
//                    no body), "500", "stall" (no answer at all) or "drop" (the connection closed
//                    without an answer); "none" ends the fault of that path.
//   daemon=hung|well the daemon takes requests and answers none of them / answers again.
// It answers 204, or 400 naming what it did not understand; each faulty answer is named on
// standard error ("quelvo-sim: fault html for GET /api/..."). Without a fault the simulator serves
// as always.
#include <fmt/format.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;

const std::set<std::string> kAnswers = {"truncated", "html", "empty", "500", "stall", "drop"};

struct Faults {
  std::mutex mu;
  std::map<std::string, std::string> byPath;  // "" is every API call

  // The fault of the longest path that path lies on or below.
  std::optional<std::string> of(const std::string& path) {
    std::lock_guard lock(mu);
    std::optional<std::string> found;
    std::size_t longest = 0;
    for (const auto& [prefix, answer] : byPath) {
      const bool below = path.compare(0, prefix.size(), prefix) == 0 &&
                         (path.size() == prefix.size() || prefix.empty() || prefix.back() == '/' ||
                          path[prefix.size()] == '/');
      if (below && prefix.size() >= longest) {
        found = answer;
        longest = prefix.size();
      }
    }
    return found;
  }
};

FakeResponse faulty(const std::string& kind, const std::function<FakeResponse()>& answer) {
  if (kind == "truncated") {
    FakeResponse real = answer();
    real.body.resize(real.body.size() / 2);
    return real;
  }
  if (kind == "html")
    return FakeResponse::text(200,
                              "<!DOCTYPE html><html><head><title>Service unavailable</title></head>"
                              "<body><h1>We will be back soon</h1></body></html>",
                              "text/html");
  if (kind == "empty") return FakeResponse::text(200, "", "application/json");
  if (kind == "500") return FakeResponse::text(500, "Internal Server Error");
  if (kind == "stall") return FakeResponse::hang();
  return FakeResponse::closeEarly();
}

FakeResponse badControl(const std::string& why) {
  return FakeResponse::refusal(400, why, "bad_request");
}

}  // namespace

QUELVO_SIM_ROUTES(faults) {
  static Faults faults;
  sim.backend.setAnswerFilter(
      [](const FakeRequest& r, const std::function<FakeResponse()>& answer) {
        if (!r.api) return answer();
        const auto kind = faults.of(r.path);
        if (!kind) return answer();
        // Named, so that a test knows the fault was met.
        fmt::print(stderr, "quelvo-sim: fault {} for {} {}\n", *kind, r.method, r.fullPath);
        std::fflush(stderr);
        return faulty(*kind, answer);
      });
  sim.backend.onSite("POST", "/sim/fault", [&daemon = sim.daemon](const FakeRequest& r) {
    if (const auto state = r.param("daemon")) {
      if (*state != "hung" && *state != "well") return badControl("daemon is hung or well");
      daemon.setHung(*state == "hung");
      return FakeResponse::text(204, "");
    }
    const auto answer = r.param("answer");
    if (!answer || (*answer != "none" && !kAnswers.count(*answer)))
      return badControl("answer is truncated, html, empty, 500, stall, drop or none");
    const std::string path = r.param("path").value_or("");
    if (!path.empty() && path.front() != '/') return badControl("path starts with /");
    std::lock_guard lock(faults.mu);
    if (*answer == "none")
      faults.byPath.erase(path);
    else
      faults.byPath[path] = *answer;
    return FakeResponse::text(204, "");
  });
}
