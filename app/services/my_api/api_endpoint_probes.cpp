// Probes and races: "/health" on every base in parallel, the priority race with its 250 ms window,
// reachability.
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/api_endpoint_state.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/probe_options.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {

using namespace endpoint_detail;

namespace {

// ---- the priority race ----

struct PriorityRace {
  Completer<std::optional<size_t>> done;
  std::vector<std::optional<bool>> answers;
  size_t running = 0;
  bool windowOver = false;
  bool ended = false;
  TimerHandle window;
  std::function<bool(size_t)> allowed;

  void finish(std::optional<size_t> winner) {
    if (ended) return;
    ended = true;
    window.cancel();
    done.complete(winner);
  }

  void evaluate(const std::shared_ptr<PriorityRace>& self) {
    if (ended) return;
    if (!windowOver) {
      for (size_t i = 0; i < answers.size(); ++i) {
        if (!allowed(i) || answers[i] == false) continue;
        if (answers[i] == true) return finish(i);
        if (!window.active()) {
          std::weak_ptr<PriorityRace> weak = self;
          window = scheduler().after(ApiEndpoint::primaryPreferenceWindow, [weak] {
            auto race = weak.lock();
            if (!race) return;
            race->windowOver = true;
            race->window = {};
            race->evaluate(race);
          });
        }
        return;
      }
      return finish(std::nullopt);
    }
    bool waiting = false;
    for (size_t i = 0; i < answers.size(); ++i) {
      if (!allowed(i)) continue;
      if (answers[i] == true) return finish(i);
      if (!answers[i]) waiting = true;
    }
    if (waiting && running > 0) return;
    finish(std::nullopt);
  }
};

Task<std::optional<std::string>> firstHealthyHost(StatePtr s, std::vector<std::string> bases) {
  if (bases.empty()) return readyTask(std::optional<std::string>());
  Completer<std::optional<std::string>> first;
  auto left = std::make_shared<size_t>(bases.size());
  for (const auto& base : bases) {
    Task<bool> probe = probeOn(s, base);
    probe.onDone([first, left, probe, host = hostOf(base)] {
      if (answerOf(probe)) {
        first.complete(host);
      } else if (--*left == 0) {
        first.complete(std::nullopt);
      }
    });
  }
  return first.future();
}

}  // namespace

namespace endpoint_detail {

std::function<bool(size_t)> allowedIn(StatePtr s, std::vector<std::string> bases) {
  return [s = std::move(s), bases = std::move(bases)](size_t i) {
    return i < bases.size() && s->allowed(bases[i]);
  };
}

bool answerOf(const Task<bool>& probe) {
  try {
    return probe.get();
  } catch (...) {
    return false;
  }
}

Task<bool> healthProbe(std::string base) {
  auto client = std::make_shared<HttpClient>(probeOptions(kApiProbeLimit, ResponseType::Json));
  ApiEndpoint::configureMirrorHttpClient(*client);
  CancelToken cancel;
  Options request;
  request.cancelToken = cancel;
  Task<HttpResponse> answer = client->get(base + "/health", request);
  // The client outlives its request, and a failure after the limit is nobody's to report.
  answer.onDone([client, answer] {
    try {
      answer.get();
    } catch (...) {
    }
  });
  bool healthy = false;
  try {
    const auto response = co_await withTimeout(answer, kApiProbeLimit);
    healthy = response && response->status == 200 && response->json && saysSuccess(*response->json);
  } catch (...) {
    rethrowIfCancelled();
    healthy = false;
  }
  cancel.cancel("probe closed");
  client->transport()->close();
  co_return healthy;
}

Task<bool> probeOn(const StatePtr& s, const std::string& base) {
  if (s->probe) {
    try {
      return s->probe(base);
    } catch (...) {
      return readyTask(false);
    }
  }
  return healthProbe(base);
}

Task<bool> selectionProbeOn(const StatePtr& s, const std::string& base) {
  auto it = s->selectionProbes.find(base);
  if (it != s->selectionProbes.end()) return it->second;
  Task<bool> probe = probeOn(s, base);
  s->selectionProbes.emplace(base, probe);
  return probe;
}

std::vector<Task<bool>> freshProbes(const StatePtr& s, const std::vector<std::string>& bases) {
  std::vector<Task<bool>> probes;
  for (const auto& b : bases) probes.push_back(probeOn(s, b));
  return probes;
}

Task<std::optional<std::string>> reachableOn(StatePtr s) {
  const auto candidates = ApiEndpoint::candidates();
  if (auto host = co_await firstHealthyHost(s, candidates)) co_return host;
  co_return co_await firstHealthyHost(s, withoutAny(ApiEndpoint::_emergencyDoors(), candidates));
}

}  // namespace endpoint_detail

Task<bool> ApiEndpoint::_probe(const std::string& base) { return probeOn(current(), base); }

Task<bool> ApiEndpoint::_healthProbe(const std::string& base) { return healthProbe(base); }

Task<bool> ApiEndpoint::_selectionProbe(const std::string& base) {
  return selectionProbeOn(current(), base);
}

Task<std::optional<size_t>> ApiEndpoint::_firstAnsweredInPriority(
    std::vector<Task<bool>> probes, std::function<bool(size_t)> allowed) {
  if (probes.empty()) return readyTask(std::optional<size_t>());
  auto race = std::make_shared<PriorityRace>();
  race->answers.resize(probes.size());
  race->allowed = std::move(allowed);
  for (size_t i = 0; i < probes.size(); ++i) {
    if (probes[i].done()) {
      race->answers[i] = answerOf(probes[i]);
      continue;
    }
    ++race->running;
    probes[i].onDone([race, i, probe = probes[i]] {
      race->answers[i] = answerOf(probe);
      --race->running;
      race->evaluate(race);
    });
  }
  race->evaluate(race);
  return race->done.future();
}

bool ApiEndpoint::isAllowed(const std::string& base) { return current()->allowed(base); }

Task<std::optional<std::string>> ApiEndpoint::reachableCandidate() {
  return reachableOn(current());
}

Task<bool> ApiEndpoint::currentEndpointReachable() { return _probe(current()->current); }

}  // namespace quelvo
