// Guards the parts of the capture client that need no server: the health and hello addresses (a health
// URL off the endpoint's host, or a hello URL that keeps a query, would reach the wrong place), the
// status and failure mapping that decides what the photographer is told, and the multipart layout that
// keeps a file name from writing headers of its own.
#include "Shared/Capture/KelmoraAPIClient.hpp"
#include "Shared/Capture/KelmoraAPIUploadClient.hpp"

#include <gtest/gtest.h>

namespace kelmora::kelmora_apiclient_rules_test {
namespace {

using Kind = KelmoraAPIClientError::Kind;

// value() throws on text that does not parse. The refused addresses below do parse, so their
// refusal comes from the endpoint builder and not from here.
CaptureURL url(const char* text) {
  return CaptureURL::parse(text).value();
}

TEST(KelmoraAPIEndpointBuilderTest, HealthAndHelloAddresses) {
  // The endpoint's closing slash must not double up: /api/ becomes /api/kelmora/health. The next
  // case has no path at all, keeps its port and comes out with a lower case scheme.
  EXPECT_EQ(KelmoraAPIEndpointBuilder::healthURL(url("https://h.example/api/")).value().string(),
            "https://h.example/api/kelmora/health");
  EXPECT_EQ(KelmoraAPIEndpointBuilder::healthURL(url("HTTPS://h.example:8443")).value().string(),
            "https://h.example:8443/kelmora/health");
  // User, port and path stay, the three closing slashes shrink to one, and the query and fragment
  // are dropped before hello is added.
  EXPECT_EQ(
      KelmoraAPIEndpointBuilder::helloURL(url("https://u@h.example:8443/api///?q=1#f")).value().string(),
      "https://u@h.example:8443/api/hello");
  // Covers a plain http scheme, an https address with no host, and a foreign scheme. Both builders
  // must refuse all three with the same kind.
  for (const char* bad : {"http://h.example/", "https:/nohost", "ftp://h.example"}) {
    EXPECT_EQ(KelmoraAPIEndpointBuilder::healthURL(url(bad)).error(), Kind::invalidEndpoint) << bad;
    EXPECT_EQ(KelmoraAPIEndpointBuilder::helloURL(url(bad)).error(), Kind::invalidEndpoint) << bad;
  }
}

TEST(KelmoraAPIClientRulesTest, StatusMappingOnlyTwoHundredPasses) {
  struct Case {
    int status;
    // KelmoraAPIClientError converts from a bare Kind, so rows may give just the kind when no
    // status or text goes with it. An empty optional means the status passes.
    std::optional<KelmoraAPIClientError> error;
  };
  // The rows sit on the edges of the ranges: 399 is still a redirect and 599 still a server error,
  // while 600 falls to httpOther. Even 201 and 204 are errors, because only 200 is the agreed
  // answer. The grouped kinds carry the number, so 500 and 599 remain distinguishable.
  const Case cases[] = {
      {200, std::nullopt},
      {201, KelmoraAPIClientError::withStatus(Kind::httpOther, 201)},
      {204, KelmoraAPIClientError::withStatus(Kind::httpOther, 204)},
      {101, KelmoraAPIClientError::withStatus(Kind::httpOther, 101)},
      {301, KelmoraAPIClientError::withStatus(Kind::httpRedirect, 301)},
      {399, KelmoraAPIClientError::withStatus(Kind::httpRedirect, 399)},
      {401, Kind::httpUnauthorized},
      {403, Kind::httpForbidden},
      {404, Kind::httpNotFound},
      {429, Kind::httpTooManyRequests},
      {418, KelmoraAPIClientError::withStatus(Kind::httpOther, 418)},
      {500, KelmoraAPIClientError::withStatus(Kind::httpServerError, 500)},
      {599, KelmoraAPIClientError::withStatus(Kind::httpServerError, 599)},
      {600, KelmoraAPIClientError::withStatus(Kind::httpOther, 600)},
  };
  for (const Case& c : cases) {
    const auto mapped = KelmoraAPIClient::mapHTTPStatus(c.status);
    if (c.error)
      EXPECT_EQ(mapped.error(), *c.error) << c.status;
    else
      EXPECT_TRUE(mapped) << c.status;
  }
}

TEST(KelmoraAPIClientRulesTest, TransportFailuresAndKeys) {
  using Failure = HttpTransportFailure::Kind;
  // The first five rows are settled by the failure kind alone, so their text is empty. Only for
  // Failure::other does the description decide: a mention of SSL or of a certificate gives
  // tlsFailure, and other text falls back to unreachable.
  const std::pair<HttpTransportFailure, Kind> cases[] = {
      {{Failure::timedOut, ""}, Kind::timeout},
      {{Failure::cancelled, ""}, Kind::cancelled},
      {{Failure::tlsFailure, ""}, Kind::tlsFailure},
      {{Failure::unreachable, ""}, Kind::unreachable},
      {{Failure::responseTooLarge, ""}, Kind::invalidResponse},
      {{Failure::other, "Unknown SSL protocol error"}, Kind::tlsFailure},
      {{Failure::other, "bad certificate"}, Kind::tlsFailure},
      {{Failure::other, "something else"}, Kind::unreachable},
  };
  for (const auto& [failure, kind] : cases)
    EXPECT_EQ(KelmoraAPIClient::mapTransportFailure(failure).kind, kind) << failure.description;
  // Two different kinds share one message here, so code that needs to tell them apart must compare
  // kinds, not keys.
  EXPECT_EQ(KelmoraAPIClientError(Kind::invalidJSON).localizationKey(),
            KelmoraAPIClientError(Kind::invalidResponse).localizationKey());
  EXPECT_EQ(KelmoraAPIClientError(Kind::httpTooManyRequests).localizationKey(),
            "api.health.error.rate_limited");
  EXPECT_EQ(KelmoraAPIClientError(Kind::serverIdentityMismatch).localizationKey(),
            "api.hello.error.server_mismatch");
  EXPECT_EQ(KelmoraAPIClientError(Kind::cancelled).localizationKey(), "api.health.error.cancelled");
}

TEST(KelmoraAPIHealthValidatorTest, DecodingAndTheFirstFailedRule) {
  struct Case {
    const char* body;
    std::optional<KelmoraAPIClientError> error;
  };
  // The first row shows what is tolerated: blanks around the status and an unknown key. A missing
  // upload flag or a numeric version is a decoding error, not a refusal by a rule. The row with
  // "OK" also has a wrong service and no upload right, yet reports the status, so that rule runs
  // first. Status and service are compared with case, and 1.0.0 does not count as 1.0.
  const Case cases[] = {
      {R"({"status":" ok\n","service":"Kelmora API","version":"1.0","permissions":{"upload":true},"x":1})",
       std::nullopt},
      {"", Kind::invalidJSON},
      {"{", Kind::invalidJSON},
      {R"({"status":"ok","service":"Kelmora API","version":"1.0","permissions":{}})", Kind::invalidJSON},
      {R"({"status":"ok","service":"Kelmora API","version":1.0,"permissions":{"upload":true}})",
       Kind::invalidJSON},
      {R"({"status":"OK","service":"x","version":"1.0","permissions":{"upload":false}})",
       KelmoraAPIClientError::withText(Kind::statusNotOK, "OK")},
      {R"({"status":"ok","service":"kelmora api","version":"1.0","permissions":{"upload":true}})",
       KelmoraAPIClientError::withText(Kind::wrongService, "kelmora api")},
      {R"({"status":"ok","service":"Kelmora API","version":"1.0.0","permissions":{"upload":true}})",
       KelmoraAPIClientError::withText(Kind::unsupportedAPIVersion, "1.0.0")},
      {R"({"status":"ok","service":"Kelmora API","version":"1.0","permissions":{"upload":false}})",
       Kind::uploadPermissionDenied},
  };
  for (const Case& c : cases) {
    // decode is handed a pointer and a length into this string, so the string has to live until
    // that call returns.
    const std::string body = c.body;
    const auto decoded =
        KelmoraAPIHealthValidator::decode({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    // Joins the two stages into one verdict: a decoding error is passed on as it is, and validate
    // runs only on a decoded body.
    std::expected<void, KelmoraAPIClientError> verdict =
        decoded ? KelmoraAPIHealthValidator::validate(*decoded) : std::unexpected(decoded.error());
    if (c.error)
      EXPECT_EQ(verdict.error(), *c.error) << c.body;
    else
      EXPECT_TRUE(verdict) << c.body;
  }
}

TEST(KelmoraMultipartTest, FileNamesAndTypesCannotWriteHeaders) {
  // A raw quote would end the filename value, and a raw CR LF would start a new header line, so
  // each of these becomes a percent code. The next case shows that spaces and UTF-8 letters pass
  // unchanged.
  EXPECT_EQ(KelmoraMultipart::quotedFilename("a\"b\r\nc.jpg"), "a%22b%0D%0Ac.jpg");
  EXPECT_EQ(KelmoraMultipart::quotedFilename("Ünïcode name.heic"), "Ünïcode name.heic");
  // Only a plain type/subtype pair is sent as given. A line break, a parameter after a semicolon
  // or a missing half replaces the whole value with application/octet-stream; it is not trimmed
  // down to the valid part.
  const std::pair<const char*, const char*> types[] = {
      {"image/jpeg", "image/jpeg"},
      {"image/x-adobe-dng", "image/x-adobe-dng"},
      {"image/jpeg\r\nX-Evil: 1", "application/octet-stream"},
      {"image/jpeg; charset=x", "application/octet-stream"},
      {"jpeg", "application/octet-stream"},
      {"/jpeg", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [given, sent] : types) EXPECT_EQ(KelmoraMultipart::safeContentType(given), sent) << given;

  // A fixed boundary makes the body repeatable, so it can be compared byte for byte below.
  const std::string boundary = "kelmora-00000000-0000-4000-8000-000000000000";
  const std::vector<std::uint8_t> image = {'I', 'M', 'G'};
  const std::vector<std::uint8_t> payload = {'{', '}'};
  const auto twoParts =
      KelmoraMultipart::buildWithBoundary(boundary, image, "x.jpg", "image/jpeg", payload, {});
  const auto emptyMeta = KelmoraMultipart::buildWithBoundary(boundary, image, "x.jpg", "image/jpeg", payload,
                                                             std::vector<std::uint8_t>{});
  // Empty metadata must count as absent: neither call may add a third part.
  EXPECT_EQ(twoParts, emptyMeta);
  // Each part opens with two dashes and the boundary, a blank line divides headers from content,
  // and a CR LF precedes the next boundary. The last boundary ends in two more dashes, which mark
  // the end of the body.
  const std::string expected =
      "--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"x.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n\r\nIMG\r\n--" +
      boundary +
      "\r\nContent-Disposition: form-data; name=\"payload\"; filename=\"payload.json\"\r\n"
      "Content-Type: application/json\r\n\r\n{}\r\n--" +
      boundary + "--\r\n";
  EXPECT_EQ(std::string(twoParts.begin(), twoParts.end()), expected);

  // A part that holds the drawn boundary makes the builder draw another.
  const auto first = KelmoraMultipart::build(image, "x.jpg", "image/jpeg", payload, {});
  // The image for the second build consists of exactly the first boundary's bytes, so reusing that
  // boundary would let the content pass for a delimiter.
  std::vector<std::uint8_t> trap(first.boundary.begin(), first.boundary.end());
  const auto second = KelmoraMultipart::build(trap, "x.jpg", "image/jpeg", payload, {});
  EXPECT_NE(second.boundary, first.boundary);
  EXPECT_TRUE(second.boundary.starts_with("kelmora-"));
  // 36 is the length of a UUID in text, 32 hex digits and 4 hyphens, so the whole boundary has 44
  // characters, like the fixed one above.
  EXPECT_EQ(second.boundary.size(), std::string("kelmora-").size() + 36);
}

}  // namespace
}  // namespace kelmora::kelmora_apiclient_rules_test
