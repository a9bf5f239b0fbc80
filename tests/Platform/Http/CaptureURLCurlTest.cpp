// Guards our URL reading against the library that sends the requests: if the two split a URL
// differently, the host or path we checked would not be the one libcurl connects to.
#include "Shared/Capture/APIPathSecurity.hpp"
#include "Shared/Capture/CaptureURL.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

namespace kelmora::capture_url_curl_test {
namespace {

// An absent part and an empty one both end up as an empty string here, so the comparison below has
// to flatten our optionals in the same way.
struct CurlParts {
  std::string scheme, user, password, host, port, path, query, fragment;
};

// Gives nullopt when libcurl refuses the text. The unique_ptr frees the handle on both return
// paths.
std::optional<CurlParts> curlParts(const std::string& text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK) return std::string();
    // The string belongs to libcurl's allocator, so it is copied before curl_free releases it.
    std::string copy(value);
    curl_free(value);
    return copy;
  };
  return CurlParts{part(CURLUPART_SCHEME), part(CURLUPART_USER),    part(CURLUPART_PASSWORD),
                   part(CURLUPART_HOST),   part(CURLUPART_PORT),    part(CURLUPART_PATH),
                   part(CURLUPART_QUERY),  part(CURLUPART_FRAGMENT)};
}

void expectSameParts(const CaptureURL& ours, const std::string& text) {
  const auto theirs = curlParts(text);
  // A failed ASSERT leaves this helper, not the test that called it.
  ASSERT_TRUE(theirs) << text;
  EXPECT_EQ(ours.scheme(), theirs->scheme) << text;
  EXPECT_EQ(ours.user().value_or(""), theirs->user) << text;
  EXPECT_EQ(ours.password().value_or(""), theirs->password) << text;
  EXPECT_EQ(ours.host(), theirs->host) << text;
  EXPECT_EQ(ours.port() ? std::to_string(*ours.port()) : std::string(), theirs->port) << text;
  EXPECT_EQ(ours.path().empty() ? std::string("/") : ours.path(), theirs->path) << text;
  EXPECT_EQ(ours.query().value_or(""), theirs->query) << text;
  EXPECT_EQ(ours.fragment().value_or(""), theirs->fragment) << text;
}

TEST(CaptureURLCurlTest, OurPartsAreLibcurlsParts) {
  // In the last text "@" and ":" come after the first slash, so they belong to the path and must
  // not be read as user info or a port.
  for (const char* text :
       {"https://capture.example/api", "https://u:p@h.example:8443/a/b?q=1&r#frag", "https://127.0.0.1:9/x",
        "https://[::1]:443/", "https://[2001:db8::7]/up", "https://h.example/a%20b/%3F?x=%23",
        "https://h.example", "https://h.example/a@b:c"}) {
    const auto ours = CaptureURL::parse(text);
    ASSERT_TRUE(ours) << text;
    expectSameParts(*ours, text);
  }
}

TEST(CaptureURLCurlTest, BuiltUploadURLsKeepTheirEncodedPathForLibcurlToo) {
  // The base ends in a slash and each relative path starts with one; the join must leave a single
  // slash, as in "/api/a%3Fb".
  const auto base = CaptureURL::parse("https://capture.example:8443/api/").value();
  for (const char* relative : {"/a%3Fb", "/a%23b", "/a%0D%0Ab", "/a%00b", "/a%20b", "/a%40evil.example"}) {
    const auto built = APIPathSecurity::resolveURL(base, relative);
    ASSERT_TRUE(built) << relative;
    expectSameParts(*built, built->string());
    const auto theirs = curlParts(built->string());
    EXPECT_EQ(theirs->host, "capture.example") << relative;
    // Decoding "%3F" while building would start a query at "b", and "%23" a fragment, so both must
    // stay empty.
    EXPECT_EQ(theirs->query, "") << relative;
    EXPECT_EQ(theirs->fragment, "") << relative;
  }
  EXPECT_EQ(APIPathSecurity::resolveURL(base, "/a%3Fb")->path(), "/api/a%3Fb");
  EXPECT_EQ(APIPathSecurity::resolveURL(base, "/a%0D%0Ab")->path(), "/api/a%0D%0Ab");
  EXPECT_EQ(APIPathSecurity::resolveURL(base, "/a%00b")->path(), "/api/a%00b");
}

}  // namespace
}  // namespace kelmora::capture_url_curl_test
