// `split`: show, replace or switch off the account's split routing configuration.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <sstream>

#include "internal/api/client.h"
#include "internal/base/strings.h"
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"
#include "kestrix/core/split/config.h"

namespace quelvovpn::cliapp {

namespace split = kestrix::core::split;

namespace {

constexpr std::size_t kMaxSplitFileBytes = 2u << 20;
constexpr std::size_t kMaxMessageBytes = 300;

constexpr std::string_view kSplitUsage =
    "Usage: quelvovpn split show | apply <config.json> | off\n"
    "Connect to the selected entry with: quelvovpn connect --service ID --protocol kestrix\n";

base::Result<split::Config> decodeConfig(const base::Json& j, split::UnknownKeys unknown) {
  try {
    return split::Decode(j, unknown);
  } catch (const split::DecodeError& e) {
    return base::newError(e.what());
  }
}

base::Result<split::Config> readConfig(const base::Context& ctx, api::Client& client) {
  base::Json out;
  api::CallOptions opts;
  opts.authenticated = true;
  if (auto err = client.Do(ctx, "GET", "/api/split-tunneling", std::nullopt, &out, opts))
    return err;
  auto config = decodeConfig(out, split::UnknownKeys::Keep);
  if (!config.ok()) return base::errorf("reading the routing configuration: %w", config.error());
  return config;
}

// Printed in the reduced form alone, so that what `show` prints can be applied as it stands; the
// desktop's keys are kept only for the write back.
base::Error show(const App& app, split::Config c) {
  c.Extra = base::Json::object();
  for (auto& preset : c.Presets) preset.Extra = base::Json::object();
  for (auto& rule : c.Rules) rule.Extra = base::Json::object();
  app.out() << base::encodeCompact(split::Encode(c)) << "\n";
  app.out().flush();
  if (!app.out()) return base::newError("write standard output: the stream failed");
  return nullptr;
}

// At most 2 MiB of the file; a longer file reads as cut there (and then does not decode).
base::Result<std::string> readLimited(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::sysError("open " + path, errno);
  std::string data;
  char buf[65536];
  while (data.size() < kMaxSplitFileBytes) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, kMaxSplitFileBytes - data.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return base::sysError("read " + path, e);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

// The parser's message without its "[json.exception...]" tag and without the text it last read,
// which can be most of a large file.
base::Error parseError(std::string message) {
  if (message.starts_with("[json.exception.")) {
    if (auto end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
  }
  if (auto at = message.find("; last read:"); at != std::string::npos) message.erase(at);
  return base::newError(base::ellipsize(message, kMaxMessageBytes, kMaxMessageBytes));
}

// One configuration record, unknown keys refused, and nothing but white space after it.
base::Result<split::Config> parseFile(const std::string& text) {
  std::istringstream in(text);
  base::Json j;
  try {
    in >> j;
  } catch (const base::Json::exception& e) {
    return parseError(e.what());
  }
  auto config = decodeConfig(j, split::UnknownKeys::Refuse);
  if (!config.ok()) return config.error();
  const std::string rest((std::istreambuf_iterator<char>(in)), {});
  if (!base::trimSpace(rest).empty()) return base::newError("expected one routing configuration");
  return config;
}

// Keys the reduced record does not know are the desktop's (per-application routes and more):
// a change made here sends them back as they were read.
void keepWhatTheRecordDoesNotKnow(split::Config& next, const split::Config& current) {
  for (auto it = current.Extra.begin(); it != current.Extra.end(); ++it) {
    if (!next.Extra.contains(it.key())) next.Extra[it.key()] = it.value();
  }
  for (auto& preset : next.Presets) {
    for (const auto& old : current.Presets) {
      if (old.ID != preset.ID) continue;
      for (auto it = old.Extra.begin(); it != old.Extra.end(); ++it) {
        if (!preset.Extra.contains(it.key())) preset.Extra[it.key()] = it.value();
      }
      break;
    }
  }
}

base::Error save(const base::Context& ctx, const App& app, api::Client& client,
                 const split::Config& config) {
  auto saved = client.SaveSplitConfig(ctx, config);
  if (!saved.ok()) return saved.error();
  return show(app, *saved);
}

base::Error apply(const base::Context& ctx, const App& app, api::Client& client, const Args& args) {
  if (args.size() != 2) return base::newError("a routing configuration file is required");
  auto text = readLimited(args[1]);
  if (!text.ok()) return text.error();
  auto config = parseFile(*text);
  if (!config.ok()) return config.error();
  auto current = readConfig(ctx, client);
  if (!current.ok()) return current.error();
  keepWhatTheRecordDoesNotKnow(*config, *current);
  return save(ctx, app, client, *config);
}

base::Error off(const base::Context& ctx, const App& app, api::Client& client) {
  auto config = readConfig(ctx, client);
  if (!config.ok()) return config.error();
  config->EntryServiceID.clear();
  return save(ctx, app, client, *config);
}

}  // namespace

base::Error cmdSplit(const base::Context& ctx, App& app, const Args& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-help" || args[0] == "-h") {
    app.out() << kSplitUsage;
    app.out().flush();
    return nullptr;
  }
  auto client = app.Client();
  if (!client.ok()) return client.error();
  api::Client& c = **client;
  const std::string& sub = args[0];
  if (sub == "show") {
    auto config = readConfig(ctx, c);
    if (!config.ok()) return config.error();
    return show(app, *config);
  }
  if (sub == "apply") return apply(ctx, app, c, args);
  if (sub == "off") return off(ctx, app, c);
  return base::newError("unknown split command");
}

}  // namespace quelvovpn::cliapp
