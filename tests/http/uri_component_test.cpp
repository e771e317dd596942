#include "services/my_api/uri_component.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

// The two encoders part on the marks encodeURIComponent keeps: a path segment or query value
// built with the strict one escapes them too, so the server reads back exactly the text sent.
TEST(UriComponent, TheSegmentEncoderEscapesWhatTheComponentEncoderKeeps) {
  struct Case {
    const char* text;
    const char* component;
    const char* segment;
  };
  for (const Case& c : {
           Case{"", "", ""},
           Case{"abc-_.~XYZ09", "abc-_.~XYZ09", "abc-_.~XYZ09"},
           Case{"a b/c?d&e#f=g", "a%20b%2Fc%3Fd%26e%23f%3Dg", "a%20b%2Fc%3Fd%26e%23f%3Dg"},
           Case{"!*'()", "!*'()", "%21%2A%27%28%29"},
           Case{"ü%", "%C3%BC%25", "%C3%BC%25"},
       }) {
    EXPECT_EQ(encodeUriComponent(c.text), c.component) << c.text;
    EXPECT_EQ(encodeUriSegment(c.text), c.segment) << c.text;
  }
}

}  // namespace
}  // namespace quelvo
