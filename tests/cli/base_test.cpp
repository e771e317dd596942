// The message formats every command's output depends on.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "internal/base/context.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/strings.h"
#include "internal/base/tabwriter.h"
#include "internal/base/times.h"
#include "kestrix/core/scrub/scrub.h"

using namespace quelvovpn::base;
using namespace std::chrono_literals;

// Pins the exact texts and values that the base helpers return: quoting, error wrapping, JSON,
// columns, times, durations, list splitting and contexts. Texts are compared whole, so one changed
// blank or escape fails here. Each test builds its own values and shares no state with another, so
// their order doesn't matter. The context tests go from a parent context to its children and
// callbacks, and the deadline one moves time by hand instead of sleeping.
TEST(Messages, QuoteEscapesLikeTheMessagesPrintThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"caf\xC3\xA9 \xE2\x9C\x93", "\"caf\xC3\xA9 \xE2\x9C\x93\""},  // printable UTF-8 stays
      {"\xff"
       "x",
       "\"\\xffx\""},               // invalid byte
      {"\xC2\x85", "\"\\u0085\""},  // C1 control
      {"", "\"\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quote(in), want) << in;
}

TEST(Messages, ErrorfWrapsEveryPercentWAndKeepsTheText) {
  const Error noDaemon = newError("no QuelvoVPN daemon is listening");
  // The system text starts in lower case here, "no such file or directory", so that it reads on
  // after "connect: ".
  const Error sys = sysError("connect", ENOENT);
  const Error err = errorf("%w (%s): %w", noDaemon, "/run/x.sock", sys);
  EXPECT_EQ(err.text(),
            "no QuelvoVPN daemon is listening (/run/x.sock): connect: no such file or directory");
  EXPECT_TRUE(is(err, noDaemon));
  const Error outer = errorf("fetching status: %w", err);
  EXPECT_TRUE(is(outer, noDaemon));
  // The SysError is the second %w of err, one level below outer, so the search has to follow every
  // wrapped error and not just the first. ASSERT stops the test before the next line dereferences
  // a null pointer.
  ASSERT_NE(as<SysError>(outer), nullptr);
  EXPECT_EQ(as<SysError>(outer)->code(), ENOENT);
  // %v prints the text but wraps nothing; a same-text error is another error.
  const Error plain = errorf("context: %v", noDaemon);
  EXPECT_FALSE(is(plain, noDaemon));
  EXPECT_FALSE(is(newError(noDaemon.text()), noDaemon));
  EXPECT_EQ(sprintf("%d items, %q, %v, 100%%", 3, "a b", true), "3 items, \"a b\", true, 100%");
}

TEST(Messages, JsonEscapesHtmlCharactersAndKeepsFieldOrder) {
  Json j = Json::object();
  j["z"] = "<a&b>";
  j["a"] = Json::array();
  j["m"] = "line\xE2\x80\xA8sep";
  // Keys leave in the order they were added, z, a, m, where a sorted map would give a, m, z. The
  // bytes E2 80 A8 are U+2028, a line separator, and are escaped although they are valid UTF-8.
  EXPECT_EQ(encodeCompact(j), R"({"z":"\u003ca\u0026b\u003e","a":[],"m":"line\u2028sep"})");
  EXPECT_EQ(encodeIndent(Json{{"k", 1}}), "{\n  \"k\": 1\n}");
}

TEST(Messages, FieldReaderRefusesAValueOfTheWrongType) {
  auto j = parseJSON(R"({"mtu":"1400","name":"x"})").value();
  FieldReader r(j, "Config");
  std::string name;
  r.text("name", name);
  EXPECT_EQ(name, "x");
  std::int64_t mtu = 0;
  // Caught by hand because the message matters too: it joins the name given to the constructor
  // with the field, "Config.mtu". The text "1400" is refused, not converted, even though it looks
  // like a number.
  try {
    r.integer("mtu", mtu);
    FAIL() << "a text read as an integer";
  } catch (const DecodeFailure& f) {
    EXPECT_EQ(std::string(f.what()), "cannot unmarshal string into field Config.mtu of type int64");
  }
  // A value that isn't an object is refused in the constructor, before a field is read. Broken
  // JSON on the next line comes back as a failed result instead of an exception.
  EXPECT_THROW(FieldReader(Json::array(), "Config"), DecodeFailure);
  EXPECT_FALSE(parseJSON("{").ok());
}

TEST(Columns, AlignCellsPerBlockWithTwoBlanksOfPadding) {
  // The widest first cell, "service name", has 12 characters, so the second column starts at 14
  // and "state" gets 9 blanks.
  EXPECT_EQ(alignColumns("state\tconnected\nservice name\tAmsterdam\n"),
            "state         connected\n"
            "service name  Amsterdam\n");
  // A line without a tab ends the block; the last cell of a line is not padded.
  EXPECT_EQ(alignColumns("ID\tNAME\tWHERE\n1\tverylongname\tNL\nSettings\nab\tc\n"),
            "ID  NAME          WHERE\n"
            "1   verylongname  NL\n"
            "Settings\n"
            "ab  c\n");
  // Widths count characters, not bytes.
  EXPECT_EQ(alignColumns("\xC3\xA9\xC3\xA9\tx\nabc\ty\n"), "\xC3\xA9\xC3\xA9   x\nabc  y\n");
}

TEST(Times, Rfc3339RoundTripsAndFormatsTheZeroTime) {
  // A default Time is the start of year 1, not the Unix epoch.
  EXPECT_EQ(formatRFC3339Nano(Time{}), "0001-01-01T00:00:00Z");
  Time t = Time::fromUnix(1767268800);  // 2026-01-01T12:00:00Z
  t.nanos = 120000000;
  EXPECT_EQ(formatRFC3339Nano(t), "2026-01-01T12:00:00.12Z");
  // The offset is in seconds east of UTC, here 12600. It moves the printed clock from 12:00 to
  // 15:30 but leaves the instant alone, which is why parsing the text gives the same unix value
  // again.
  t.offset = 3 * 3600 + 1800;
  EXPECT_EQ(formatRFC3339Nano(t), "2026-01-01T15:30:00.12+03:30");
  auto back = parseRFC3339("2026-01-01T15:30:00.12+03:30");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->unix, 1767268800);
  EXPECT_EQ(back->nanos, 120000000);
  EXPECT_TRUE(parseRFC3339("0001-01-01T00:00:00Z")->isZero());
  // In turn: no time of day, no zone, month 13, an offset without its colon, a blank in place of
  // the T, and no date at all.
  for (const char* bad : {"2026-01-01", "2026-01-01T12:00:00", "2026-13-01T00:00:00Z",
                          "2026-01-01T12:00:00+0300", "2026-01-01 12:00:00Z", "x"}) {
    EXPECT_FALSE(parseRFC3339(bad)) << bad;
  }
}

// The shared scrubber as the client masks printed errors: the main forms, and linear time.
TEST(Messages, ScrubbedTextsKeepNoSecret) {
  // A bearer value is masked as a whole, even when it looks like a key and value itself. Masking
  // keeps the text around it: the JSON stays well formed and "; ok" survives. Text that was masked
  // before comes back unchanged, so scrubbing twice does no harm.
  const std::pair<const char*, const char*> cases[] = {
      {"for jane@mail.example.org: Authorization: Bearer password=hunter2",
       "for <email>: Authorization: Bearer <redacted>"},
      {R"({"refresh_token":"r1","n":1} and api_key: k2; ok)",
       R"({"refresh_token":"<redacted>","n":1} and api_key: <redacted>; ok)"},
      {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.c2ln end", "jwt <redacted> end"},
      {"keychain read failed for token: <redacted> locked",
       "keychain read failed for token: <redacted> locked"},
      {"already there", "already there"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(kestrix::core::scrub::scrubText(in), want) << in;
  // About a million dots that match nothing. No time is measured, but a matcher that rescans the
  // rest from each dot would need some 10^12 steps and the test would hardly end.
  const std::string dots(1 << 20, '.');
  EXPECT_EQ(kestrix::core::scrub::scrubText(dots + " secret=x"), dots + " secret=<redacted>");
}

TEST(Times, TimesOutsideTheClocksRangeSaturateAndStayReadable) {
  EXPECT_EQ(Time{}.toWall(), WallTime::min());  // the zero time, year 1
  EXPECT_EQ(parseRFC3339("2300-01-01T00:00:00Z")->toWall(), WallTime::max());
  // A signed 64-bit count of nanoseconds ends near 9223372036 s, in April 2262. This date lies
  // just below that and must convert exactly, while the year 2300 above is clamped.
  EXPECT_EQ(parseRFC3339("2262-01-01T00:00:00Z")->toWall().time_since_epoch(), 9214646400s);
  // Printed years are held to 0000 to 9999, the four digits the format has room for. The limit
  // applies to the local clock: with +01:00 the text still ends at 23:59:59 and doesn't run into
  // year 10000.
  const std::pair<Time, const char*> cases[] = {
      {Time::fromUnix(INT64_MIN), "0000-01-01T00:00:00Z"},
      {Time::fromUnix(INT64_MAX), "9999-12-31T23:59:59Z"},
      {Time::fromUnix(INT64_MAX, 3600), "9999-12-31T23:59:59+01:00"},
      {Time::fromUnix(INT64_MIN, -3600), "0000-01-01T00:00:00-01:00"},
  };
  for (const auto& [t, want] : cases) {
    EXPECT_EQ(formatRFC3339Nano(t), want);
    EXPECT_TRUE(parseRFC3339(formatRFC3339Nano(t))) << want;
  }
}

TEST(Times, DurationTexts) {
  // From one second up the text uses h, m and s and keeps zero parts after the first, so 2h is
  // "2h0m0s". Below that it takes one smaller unit with a fraction, so 1500us is "1.5ms".
  const std::pair<std::chrono::nanoseconds, std::string> out[] = {
      {0ns, "0s"},      {90s, "1m30s"},    {2h, "2h0m0s"}, {1500ms, "1.5s"},
      {250ms, "250ms"}, {1500us, "1.5ms"}, {7ns, "7ns"},   {-5s, "-5s"},
  };
  for (const auto& [d, want] : out) EXPECT_EQ(formatDuration(d), want);
  // "0" may stand without a unit; "90" below may not.
  const std::pair<std::string, std::chrono::nanoseconds> in[] = {
      {"90s", 90s}, {"2m", 2min}, {"1m30s", 90s},   {"1.5h", 90min},
      {"0", 0ns},   {"-2s", -2s}, {"300ms", 300ms},
  };
  for (const auto& [s, want] : in) {
    auto r = parseDuration(s);
    ASSERT_TRUE(r.ok()) << s;
    EXPECT_EQ(r.value(), want) << s;
  }
  EXPECT_EQ(parseDuration("90").error().text(), "time: missing unit in duration \"90\"");
  EXPECT_EQ(parseDuration("5d").error().text(), "time: unknown unit \"d\" in duration \"5d\"");
  EXPECT_FALSE(parseDuration("").ok());
  EXPECT_FALSE(parseDuration("s").ok());
}

TEST(Lists, SplitAtCommasAndBlanksDroppingEmptyPieces) {
  // Commas and blanks separate alike, and a run of them counts as one, so ", ," adds no empty
  // entry.
  EXPECT_EQ(splitList(" 1.1.1.1, ,8.8.8.8  9.9.9.9,,"),
            (std::vector<std::string>{"1.1.1.1", "8.8.8.8", "9.9.9.9"}));
  EXPECT_TRUE(splitList(" , ").empty());
}

TEST(Cancellation, DeadlineParentAndCancelEndTheContextOnce) {
  ManualClock clock;
  auto root = withCancel(Context::background(clock));
  auto timed = withTimeout(root.ctx, 5s);
  int calls = 0;
  // The registration must be kept in a variable: once it is destroyed, the callback is no longer
  // called.
  auto reg = timed.ctx.onDone([&] { ++calls; });
  clock.advance(4900ms);
  EXPECT_FALSE(timed.ctx.done());
  // 4900 ms and 100 ms make exactly 5 s, so reaching the deadline is enough to end the context.
  clock.advance(100ms);
  EXPECT_TRUE(is(timed.ctx.err(), ErrDeadlineExceeded));
  root.cancel();  // the child already ended: its error stays the deadline
  EXPECT_TRUE(is(timed.ctx.err(), ErrDeadlineExceeded));
  EXPECT_EQ(calls, 1);

  auto a = withCancel(root.ctx);  // a child of an ended parent ends at once
  EXPECT_TRUE(is(a.ctx.err(), ErrCanceled));
  // The wake descriptor of an ended context is readable.
  pollfd p{a.ctx.wakeFd(), POLLIN, 0};
  // A timeout of 0 makes poll return at once; 1 is the number of ready descriptors.
  EXPECT_EQ(::poll(&p, 1, 0), 1);
}

TEST(Cancellation, RegistrationDroppedBeforeTheEndIsNotCalled) {
  auto c = withCancel(Context::background());
  bool called = false;
  {
    auto reg = c.ctx.onDone([&] { called = true; });
  }
  c.cancel();
  EXPECT_FALSE(called);
  // An ended context makes sleepFor return false even for a zero sleep.
  EXPECT_TRUE(c.ctx.sleepFor(0ns) == false);
}
