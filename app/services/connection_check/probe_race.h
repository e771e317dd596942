#pragma once
// Public probe hosts raced on one plain client: the first answer that counts settles the race.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/cancellation.h"
#include "foundation/task.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/probe_options.h"

namespace quelvo {

// Starts `attempt(client, item, cancel)` for each item in turn, all on one plain client; answers
// the first result that holds (a `true`, an optional with a value), else `R{}` once every attempt
// failed or when there is none. The others are then cancelled with `settledReason` and the
// client's connections closed.
template <typename R, typename Item, typename Attempt>
Task<R> firstProbeAnswer(HttpDuration limit, std::vector<Item> items, Attempt attempt,
                         std::string settledReason) {
  // A plain client: public probe hosts never see the backend's headers or tokens.
  auto client = std::make_shared<HttpClient>(probeOptions(limit, ResponseType::Text));
  CancelToken cancel;
  Completer<R> settled;
  auto outstanding = std::make_shared<size_t>(items.size());
  if (items.empty()) settled.complete(R{});
  for (auto& item : items) {
    Task<R> running = attempt(client, std::move(item), cancel);
    running.onDone([running, settled, outstanding] {
      R answer{};
      try {
        answer = running.get();
      } catch (...) {
      }
      --*outstanding;
      if (answer) {
        settled.complete(std::move(answer));
      } else if (*outstanding == 0) {
        settled.complete(R{});
      }
    });
  }
  R answer{};
  try {
    answer = co_await settled.future();
  } catch (...) {
    rethrowIfCancelled();
  }
  cancel.cancel(std::move(settledReason));
  client->transport()->close();
  co_return answer;
}

}  // namespace quelvo
