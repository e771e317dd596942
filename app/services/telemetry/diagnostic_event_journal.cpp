/*
 * Stores telemetry events as lines in one file per queue, with a separate cursor file that marks
 * how far they have been consumed. append() repairs the end of the file, adds a line and syncs it;
 * peek() reads from the cursor without moving it, and acknowledge() moves it to an endOffset that
 * peek() returned. compactIfDrained() then removes a fully consumed queue, and trimOldest()
 * rewrites one that has grown too large. The steps are ordered so that a stop halfway tends to
 * repeat events and not to skip them. All state is on disk; the object holds only the directory.
 */
#include "services/telemetry/diagnostic_event_journal.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/files.h"
#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "foundation/uuid.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {

namespace {

constexpr size_t kPeekChunk = 8192;
// A trim reads this much per step and then lets the loop run.
constexpr size_t kTrimChunk = 64 * 1024;

// The default argument reads errno at the call, so call this right after the system call that
// failed, before anything else can change errno.
[[noreturn]] void fail(const std::string& what, const std::string& path, int err = errno) {
  throw JournalError(what + " " + path + ": " + std::strerror(err));
}

// Closes the descriptor on every way out, exceptions included. Copying is off because two owners
// would close the same number twice, and by then it may belong to another file.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The name becomes part of a file name. Without slashes and dots it stays inside the journal
// directory and cannot run into the extensions.
bool validQueue(std::string_view q) {
  if (q.empty()) return false;
  for (char c : q) {
    if (!g_ascii_isalnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

// -1 when the file does not exist.
int64_t fileLength(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return -1;
    fail("stat", path);
  }
  return st.st_size;
}

// write() may take only part of the data, so the loop goes on with the rest. A signal that
// interrupts it is no failure.
void writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write", path);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Returns fewer than n bytes only at the end of the file, and the reading loops take an empty
// result as the end. pread() leaves the file position alone.
std::string readAt(int fd, int64_t offset, size_t n, const std::string& path) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, out.data() + got, n - got, offset + static_cast<int64_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail("read", path);
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

bool isJson(std::string_view text) { return nlohmann::json::accept(text); }

bool wellFormedEvent(std::string_view line) {
  if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) return false;
  auto j = parseJsonBounded(line);
  return j.is_object() && j.contains("event_id") && j["event_id"].is_string();
}

// Puts an event in the place of the bytes that were cut off, so the loss itself gets reported. It
// ends in a newline and is thus a complete line.
std::string recoveryLine(int64_t discarded) {
  nlohmann::ordered_json e;
  e["event_id"] = uuidV4();
  e["name"] = "diagnostic_storage_failed";
  e["ts"] = wallNowMs();
  e["props"] = {{"reason", "interrupted_append_recovered"},
                {"discarded_bytes", discarded},
                {"occurrence_count", 1},
                {"ok", false}};
  return e.dump() + "\n";
}

// Reads only as far as the top-level "name" member: a trim looks at every waiting line, and most
// are droppable by their name alone.
struct NameSax : nlohmann::json::json_sax_t {
  int depth = 0;
  bool atName = false;
  bool isObject = false;
  std::optional<std::string> name;

  bool value() {
    if (depth == 0) return false;  // a top-level scalar: not an object
    if (atName) return false;      // "name" is not a text: stop
    return true;
  }
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& v) override {
    if (depth == 1 && atName) {
      name = v;
      return false;  // found: no need to read on
    }
    return value();
  }
  bool start_object(std::size_t) override {
    if (depth == 0) isObject = true;
    // The name is an object and not a text: stop with no name found.
    if (depth == 1 && atName) return false;
    ++depth;
    return true;
  }
  bool key(string_t& k) override {
    // Only a key of the outermost object counts: {"props":{"name":"x"},"name":"y"} gives "y".
    atName = depth == 1 && k == "name";
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth == 0 || (depth == 1 && atName)) return false;
    ++depth;
    return true;
  }
  bool end_array() override {
    --depth;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

std::optional<std::string> lineName(std::string_view line) {
  NameSax sax;
  // The result is ignored because the parse also reports failure when the handler stops it on
  // purpose. A line broken after its name therefore still yields that name.
  nlohmann::json::sax_parse(line, &sax);
  return sax.isObject ? sax.name : std::nullopt;
}

// Splits a stream read in chunks into lines at "\n", "\r\n" or "\r" (empty lines skipped).
class LineSplitter {
 public:
  template <class F>
  void feed(std::string_view chunk, F&& onLine) {
    size_t at = 0;
    while (at < chunk.size()) {
      // The "\n" of a "\r\n" pair may be the first byte of the next chunk, so the "\r" is
      // remembered between calls.
      if (lastCr_ && chunk[at] == '\n') {
        ++at;
        lastCr_ = false;
        continue;
      }
      lastCr_ = false;
      size_t end = chunk.find_first_of("\r\n", at);
      if (end == std::string_view::npos) {
        // No line end in the rest of this chunk: keep the piece until a later chunk, or finish(),
        // completes it.
        line_.append(chunk.substr(at));
        return;
      }
      line_.append(chunk.substr(at, end - at));
      lastCr_ = chunk[end] == '\r';
      if (!line_.empty()) onLine(line_);
      line_.clear();
      at = end + 1;
    }
  }
  // Call once after the last chunk, or a last line without a line end is lost.
  template <class F>
  void finish(F&& onLine) {
    if (!line_.empty()) onLine(line_);
    line_.clear();
  }

 private:
  std::string line_;
  bool lastCr_ = false;
};

// Even a sleep of zero length suspends the caller, which gives other work on the loop a turn.
Task<void> yieldToLoop() { co_await sleep(Duration::zero()); }

}  // namespace

// Counts lead bytes, so a two-byte letter is 1 and a four-byte emoji is 2. The text is expected to
// be valid UTF-8; nothing here checks it.
int64_t utf16Length(std::string_view s) {
  int64_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += (c >= 0xF0) ? 2 : 1;          // four-byte sequences are surrogate pairs
  }
  return n;
}

DiagnosticEventJournal DiagnosticEventJournal::open(const std::string& supportDir) {
  std::string base = supportDir;
  if (base.empty()) {
    auto dir = appSupportDir();
    if (!dir) throw JournalError("no application support directory: " + dir.error().message);
    base = *dir;
  }
  const std::string path = joinPath(base, kJournalDirName);
  if (auto s = ensureDir(path); !s) throw JournalError("create " + path + ": " + s.error().message);
  return DiagnosticEventJournal(path);
}

std::string DiagnosticEventJournal::_name(std::string_view queue) const {
  if (!validQueue(queue)) throw std::invalid_argument("Invalid diagnostic queue");
  return joinPath(journalDirectory, queue);
}

// A cursor that is missing, empty or not all digits reads as 0, so the queue is delivered again
// from its start and no event is skipped.
int64_t DiagnosticEventJournal::_cursor(std::string_view queue) const {
  const std::string path = _name(queue) + ".cursor";
  auto text = readFile(path, 64);
  if (!text) return 0;
  const std::string& t = *text;
  // The largest int64_t has 19 digits, so a longer text cannot be a valid offset.
  if (t.empty() || t.size() > 19) return 0;
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    // Nineteen digits can exceed 64 bits: such a cursor lies beyond any queue file.
    if (v > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10)
      return std::numeric_limits<int64_t>::max();
    v = v * 10 + (c - '0');
  }
  return v;
}

void DiagnosticEventJournal::append(std::string_view queue, std::string_view line) const {
  const std::string name = _name(queue);
  if (!isJson(line)) throw std::invalid_argument("diagnostic event line is not JSON");
  if (auto s = ensureDir(journalDirectory); !s) {
    throw JournalError("create " + journalDirectory + ": " + s.error().message);
  }
  const std::string path = name + ".jsonl";
  // Opened without O_APPEND because on Linux that flag makes pwrite() ignore its offset, and the
  // repair below writes at exact places. O_NOFOLLOW makes the open fail if the path is a symbolic
  // link.
  Fd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.fd < 0) fail("open", path);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) fail("stat", path);
  const int64_t length = st.st_size;
  // Every complete append ends in a newline, so any other last byte means that one was
  // interrupted.
  if (length > 0 && readAt(file.fd, length - 1, 1, path) != "\n") {
    const int64_t start = length <= kJournalRepairWindow ? 0 : length - kJournalRepairWindow;
    const std::string window = readAt(file.fd, start, static_cast<size_t>(length - start), path);
    const size_t nl = window.rfind('\n');
    const size_t tailAt = nl == std::string::npos ? 0 : nl + 1;
    const std::string_view tail = std::string_view(window).substr(tailAt);
    // The event itself arrived whole and only its newline is missing, so adding that saves it.
    if (g_utf8_validate(tail.data(), static_cast<gssize>(tail.size()), nullptr) && isJson(tail)) {
      if (::pwrite(file.fd, "\n", 1, length) != 1) fail("write", path);
    } else {
      // With 100 bytes and the last newline at offset 79, tailAt is 80: the file is cut to 80
      // bytes and 20 are reported as discarded.
      const int64_t cut = start + static_cast<int64_t>(tailAt);
      if (::ftruncate(file.fd, cut) != 0) fail("truncate", path);
      const std::string recovery = recoveryLine(static_cast<int64_t>(tail.size()));
      if (::pwrite(file.fd, recovery.data(), recovery.size(), cut) !=
          static_cast<ssize_t>(recovery.size()))
        fail("write", path);
    }
    if (::fsync(file.fd) != 0) fail("fsync", path);
  }
  // The reads and writes above used explicit offsets and left the position at 0. Without this seek
  // writeAll() would overwrite the oldest lines.
  const off_t end = ::lseek(file.fd, 0, SEEK_END);
  if (end < 0) fail("seek", path);
  // A cursor beyond the file is reset now: once the file grows past it again, it would point
  // into the middle of the new line.
  if (_cursor(queue) > end && ::unlink((name + ".cursor").c_str()) != 0 && errno != ENOENT) {
    fail("delete", name + ".cursor");
  }
  // Line and newline go out together. If the write stops partway, the next append finds the torn
  // end and repairs it.
  std::string data(line);
  data += '\n';
  writeAll(file.fd, data, path);
  if (::fsync(file.fd) != 0) fail("fsync", path);
}

std::vector<JournalEvent> DiagnosticEventJournal::peek(std::string_view queue, size_t limit) const {
  const std::string path = _name(queue) + ".jsonl";
  std::vector<JournalEvent> out;
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.fd < 0) {
    if (errno == ENOENT) return out;
    fail("open", path);
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) fail("stat", path);
  int64_t offset = _cursor(queue);
  // The cursor does not belong to this file's content, so reading starts over. pendingBytes() and
  // trimOldest() treat it the same way.
  if (offset > st.st_size) offset = 0;
  std::string line;
  while (out.size() < limit) {
    const std::string chunk = readAt(file.fd, offset, kPeekChunk, path);
    if (chunk.empty()) break;
    for (size_t i = 0; i < chunk.size() && out.size() < limit; ++i) {
      // Counted byte by byte, so endOffset is exact even when the limit is reached in mid-chunk.
      // Two lines of 10 and 20 bytes, newlines included, read from 0 end at 10 and 30.
      ++offset;
      if (chunk[i] != '\n') {
        line += chunk[i];
        continue;
      }
      // An empty line gives no event, but its byte is counted and the next event's endOffset
      // covers it.
      if (!line.empty()) {
        JournalEvent e;
        e.malformed = !wellFormedEvent(line);
        e.lineText = std::move(line);
        e.endOffset = offset;
        out.push_back(std::move(e));
      }
      line.clear();
    }
  }
  // A last line without a newline is still in the local buffer here and is not returned; append()
  // may yet complete or cut it.
  return out;
}

// The offset is stored unchecked, so pass an endOffset from peek(): any other value can point into
// the middle of a line. The file is replaced as a whole, so a reader finds either the old or the
// new number.
void DiagnosticEventJournal::acknowledge(std::string_view queue, int64_t offset) const {
  const std::string path = _name(queue) + ".cursor";
  AtomicWriteOptions options;
  options.tempPath = path + ".tmp";
  if (auto s = atomicReplace(path, std::to_string(offset), options); !s) {
    throw JournalError("write " + path + ": " + s.error().message);
  }
}

void DiagnosticEventJournal::compactIfDrained(std::string_view queue) const {
  const std::string name = _name(queue);
  const int64_t length = fileLength(name + ".jsonl");
  if (length < 0 || !fileExists(name + ".cursor")) return;
  // Equality is required: a smaller cursor means that lines still wait, and a larger one does not
  // fit this file.
  if (_cursor(queue) != length) return;
  // The cursor goes first. If the process stops before the second delete, the consumed lines are
  // read again from the start.
  if (::unlink((name + ".cursor").c_str()) != 0 && errno != ENOENT)
    fail("delete", name + ".cursor");
  if (::unlink((name + ".jsonl").c_str()) != 0 && errno != ENOENT) fail("delete", name + ".jsonl");
}

int64_t DiagnosticEventJournal::pendingBytes(std::string_view queue) const {
  const std::string name = _name(queue);
  const int64_t length = fileLength(name + ".jsonl");
  if (length <= 0) return 0;
  const int64_t cursor = _cursor(queue);
  // With 1000 bytes, a cursor of 400 leaves 600 waiting, while one of 1200 does not fit and all
  // 1000 count.
  return cursor > length ? length : length - cursor;
}

Task<TrimResult> DiagnosticEventJournal::trimOldest(std::string queue,
                                                    std::function<bool(std::string_view)> keep,
                                                    int64_t target) const {
  const std::string name = _name(queue);
  const std::string path = name + ".jsonl";
  // Both passes stop at this length and the rename replaces the file, so the queue must not be
  // appended to until the trim ends. The journal object must also live that long.
  const int64_t length = fileLength(path);
  if (length < 0) co_return TrimResult{};
  int64_t cursor = _cursor(queue);
  if (cursor > length) cursor = 0;
  if (length - cursor <= target) co_return TrimResult{};

  // First pass: the size of every line and of the droppable ones, oldest first.
  auto reader = std::make_shared<Fd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (reader->fd < 0) fail("open", path);
  int64_t total = 0;
  std::vector<int64_t> droppable;
  std::vector<bool> isDroppable;  // per line, so the second pass need not read names again
  {
    LineSplitter split;
    auto onLine = [&](const std::string& line) {
      // Adds one for the newline, which the splitter has removed.
      const int64_t size = static_cast<int64_t>(line.size()) + 1;
      total += size;
      auto n = lineName(line);
      // Protected only as a whole JSON object: a line broken after its name is droppable too.
      const bool drop = !(n && keep(*n) && isJson(line));
      isDroppable.push_back(drop);
      if (drop) droppable.push_back(size);
    };
    for (int64_t at = cursor; at < length;) {
      const std::string chunk = readAt(reader->fd, at, kTrimChunk, path);
      if (chunk.empty()) break;
      at += static_cast<int64_t>(chunk.size());
      split.feed(chunk, onLine);
      co_await yieldToLoop();
    }
    split.finish(onLine);
  }
  TrimResult result;
  // With a target of 100, a total of 180 and droppable lines of 30, 20, 40 and 25 bytes, the loop
  // takes the first three and leaves 90.
  size_t n = 0;
  while (total - result.bytes > target && n < droppable.size()) result.bytes += droppable[n++];
  // Every waiting line is protected: the file stays as it is, even above the target.
  if (n == 0) co_return TrimResult{};
  result.count = static_cast<int64_t>(n);

  // Second pass: everything but the first n droppable lines into the trim file.
  const std::string trimPath = path + ".trim";
  {
    // O_TRUNC clears what an interrupted earlier trim may have left under this name.
    Fd out(::open(trimPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.fd < 0) fail("open", trimPath);
    LineSplitter split;
    size_t skipped = 0;
    size_t index = 0;
    std::string buffer;
    auto onLine = [&](const std::string& line) {
      // Both passes split the same range in the same way, so the index finds the verdict for this
      // very line. Protected lines between dropped ones keep their order.
      const bool drop = index < isDroppable.size() && isDroppable[index];
      ++index;
      if (drop && skipped < n) {
        ++skipped;
        return;
      }
      buffer += line;
      buffer += '\n';
    };
    for (int64_t at = cursor; at < length;) {
      const std::string chunk = readAt(reader->fd, at, kTrimChunk, path);
      if (chunk.empty()) break;
      at += static_cast<int64_t>(chunk.size());
      split.feed(chunk, onLine);
      // Written out after each chunk, so memory use does not grow with the size of the queue.
      writeAll(out.fd, buffer, trimPath);
      buffer.clear();
      co_await yieldToLoop();
    }
    split.finish(onLine);
    writeAll(out.fd, buffer, trimPath);
    // The new content must be on disk before the rename, or a crash could leave the queue's name
    // on an incomplete file.
    if (::fsync(out.fd) != 0) fail("fsync", trimPath);
  }
  // Only lines from the cursor on were copied, so the new file is read from 0. The reset comes
  // before the rename: a stop in between repeats old lines, while the other order could apply the
  // old offset to the new file and skip events.
  acknowledge(queue, 0);
  if (::rename(trimPath.c_str(), path.c_str()) != 0) fail("rename", trimPath);
  co_return result;
}

}  // namespace quelvo
