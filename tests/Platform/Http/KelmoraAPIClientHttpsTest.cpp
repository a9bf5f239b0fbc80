// Guards the capture client on a real TLS exchange with a scripted server on 127.0.0.1: every health
// status maps as specified, a redirect is never followed (the bearer token would go to the Location's
// host), certificate and name checks stay on, refusals happen before any connection, cancel and
// time-outs end a call, and the multipart body arrives byte for byte with no injected header or part.
// Every test also checks that no log line carries the token.
#include "Platform/Http/CurlHttpTransport.hpp"
#include "Shared/Capture/KelmoraAPIClient.hpp"
#include "Shared/Capture/KelmoraAPIUploadClient.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Http/ScriptedHttpsServer.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora::capture_https_test {
namespace {

using Kind = KelmoraAPIClientError::Kind;
using testing::ScriptedAnswer;

// TearDown searches for the first part of this value, so a change here must be made there too, or
// the log check would match nothing.
constexpr const char* kToken = "secret-token-7f3a";
const std::string kHealthy =
    R"({"status":"ok","service":"Kelmora API","version":"1.0","permissions":{"upload":true}})";

// value() throws when the text does not parse, so a mistyped URL fails the test at once.
CaptureURL url(const std::string& text) {
  return CaptureURL::parse(text).value();
}
// A string literal passed here ends at its first NUL, but a std::string keeps its full length,
// NULs included; binary images are therefore passed as std::string.
std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Members are built in the order declared and destroyed in reverse. The authority needs the
// directory, and the server and the transport need the authority, so reordering them would use
// something not yet built.
class CaptureHttpsTest : public ::testing::Test {
 protected:
  // Runs while the fixture's members still exist. Looking for the start of the token also catches
  // a log line that cut its end off.
  void TearDown() override {
    for (const auto& line : logs.lines())
      EXPECT_EQ(line.text.find("secret-token"), std::string::npos) << line.text;
  }

  // The ten seconds leave room for a slow machine; the time-out test passes its own short limit.
  KelmoraAPIClient client(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return KelmoraAPIClient(transport, timeout);
  }

  test::LogCapture logs;
  test::TempDir dir{"kelmora-https"};
  testing::TestCertificateAuthority authority{dir.path()};
  testing::ScriptedHttpsServer server{authority};
  // The transport is given the test authority's certificate file, which is what lets the handshake
  // with the scripted server succeed. Another authority's file makes the same call fail, as
  // TransportFailures shows.
  CurlHttpTransport transport{{authority.caFile().string()}};
};

TEST_F(CaptureHttpsTest, HealthStatusRows) {
  struct Case {
    int status;
    std::string body;
    std::optional<KelmoraAPIClientError> error;
  };
  // The rows fix the order of the checks. The status decides before the body: 401 and 201 fail
  // even with a healthy body. In a 200, the status text may have white space around it (" ok\n"),
  // but its case counts ("OK" is refused).
  const Case cases[] = {
      {200, kHealthy, std::nullopt},
      {200, R"({"status":" ok\n","service":"Kelmora API","version":"1.0","permissions":{"upload":true}})",
       std::nullopt},
      {200, "", Kind::invalidJSON},
      {200, "<html>", Kind::invalidJSON},
      {200, R"({"status":"OK","service":"Kelmora API","version":"1.0","permissions":{"upload":true}})",
       KelmoraAPIClientError::withText(Kind::statusNotOK, "OK")},
      {200, R"({"status":"ok","service":"Kelmora API","version":"1.0","permissions":{"upload":false}})",
       Kind::uploadPermissionDenied},
      {201, kHealthy, KelmoraAPIClientError::withStatus(Kind::httpOther, 201)},
      {204, "", KelmoraAPIClientError::withStatus(Kind::httpOther, 204)},
      {401, kHealthy, Kind::httpUnauthorized},
      {403, "", Kind::httpForbidden},
      {404, "", Kind::httpNotFound},
      {429, "", Kind::httpTooManyRequests},
      {500, "", KelmoraAPIClientError::withStatus(Kind::httpServerError, 500)},
      {503, "", KelmoraAPIClientError::withStatus(Kind::httpServerError, 503)},
      {418, "", KelmoraAPIClientError::withStatus(Kind::httpOther, 418)},
  };
  // The answers are queued in row order and used up one per request, so the loop below must walk
  // the rows in the same order and make one call for each.
  for (const Case& c : cases) server.enqueue({c.status, {{"Content-Type", "application/json"}}, c.body});
  const auto api = client();
  for (const Case& c : cases) {
    const auto result = api.healthCheck(url(server.baseURL()), kToken);
    if (c.error) {
      ASSERT_FALSE(result) << c.status << " " << c.body;
      EXPECT_EQ(result.error(), *c.error) << c.status << " " << c.body;
    } else {
      // The streamed text is evaluated only when the assertion fails, so error() is not called on
      // a successful result.
      ASSERT_TRUE(result) << c.status << " " << c.body << " " << result.error().localizationKey();
      EXPECT_GE(result->responseTimeMilliseconds, 0);
    }
  }
}

TEST_F(CaptureHttpsTest, TheHealthRequestAsSent) {
  server.enqueue({200, {}, kHealthy});
  // The base path ends in a slash and the token has white space around it; the request must show
  // one slash before "kelmora" and the bare token after "Bearer ".
  ASSERT_TRUE(client().healthCheck(url(server.baseURL() + "/api/"), std::string("  ") + kToken + "\n"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "GET /api/kelmora/health HTTP/1.1");
  EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_FALSE(requests[0].header("Cookie"));
  EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(CaptureHttpsTest, ARedirectIsReportedAndNeverFollowed) {
  // It uses the same authority, so a client that followed the redirect would pass the TLS checks
  // here and show up in the counts below.
  testing::ScriptedHttpsServer elsewhere{authority};
  server.enqueue({301, {{"Location", elsewhere.baseURL() + "/kelmora/health"}}, ""});
  server.enqueue({302, {{"Location", elsewhere.baseURL() + "/upload"}}, ""});
  EXPECT_EQ(client().healthCheck(url(server.baseURL()), kToken).error(),
            KelmoraAPIClientError::withStatus(Kind::httpRedirect, 301));
  const KelmoraAPIUploadClient uploads(transport);
  EXPECT_EQ(uploads
                .upload(url(server.baseURL() + "/upload"), kToken, bytes("img"), "a.jpg", "image/jpeg",
                        bytes("{}"), "key", std::nullopt)
                .error(),
            KelmoraAPIClientError::withStatus(Kind::httpRedirect, 302));
  // Counting connections as well as requests also rules out a connection opened to the other host
  // without a request being sent.
  EXPECT_EQ(elsewhere.connectionCount(), 0u);
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(CaptureHttpsTest, TransportFailures) {
  const test::TempDir otherDir{"kelmora-other-ca"};
  const testing::TestCertificateAuthority stranger{otherDir.path(), "Other CA"};
  // This transport knows only the other authority, so the server's certificate has no trusted
  // issuer.
  CurlHttpTransport untrusting{{stranger.caFile().string()}};
  EXPECT_EQ(KelmoraAPIClient(untrusting).healthCheck(url(server.baseURL()), kToken).error(),
            Kind::tlsFailure);

  // The issuer is trusted this time and only the name is wrong, so this failure can come from the
  // host name check alone.
  testing::ScriptedHttpsServer misnamed{authority, {"DNS:wrong.example"}};
  EXPECT_EQ(client().healthCheck(url(misnamed.baseURL()), kToken).error(), Kind::tlsFailure);
  // localhost is in the right certificate's names too.
  server.enqueue({200, {}, kHealthy});
  EXPECT_TRUE(client().healthCheck(url(server.baseURL("localhost")), kToken));

  // Nothing listens on this port, so the connection is refused before TLS starts and the kind is
  // unreachable, not tlsFailure.
  EXPECT_EQ(
      client()
          .healthCheck(url("https://127.0.0.1:" + std::to_string(testing::closedLoopbackPort())), kToken)
          .error(),
      Kind::unreachable);

  // The server takes the request and sends nothing back, so the 300 ms limit is what ends the
  // call.
  server.enqueue({.silent = true});
  EXPECT_EQ(client(std::chrono::milliseconds(300)).healthCheck(url(server.baseURL()), kToken).error(),
            Kind::timeout);

  // The upload does not tell TLS failures apart.
  EXPECT_EQ(KelmoraAPIUploadClient(untrusting)
                .upload(url(server.baseURL()), kToken, bytes("i"), "a.jpg", "image/jpeg", bytes("{}"), "k",
                        std::nullopt)
                .error(),
            Kind::unreachable);
}

TEST_F(CaptureHttpsTest, ACancelFromAnotherThreadEndsTheCall) {
  server.enqueue({.silent = true});
  CancelFlag cancel;
  // The cancel waits until the server has recorded the request. That way it hits a call already
  // waiting for its answer, not one that has yet to start.
  std::thread canceller([&] {
    while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel.cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  const auto result = client().healthCheck(url(server.baseURL()), kToken, &cancel);
  // The thread holds references to cancel and to the fixture's server, so it must end before they
  // go; destroying a thread that was not joined would end the whole program.
  canceller.join();
  EXPECT_EQ(result.error(), Kind::cancelled);
  // Five seconds is well below the client's own ten, so a call that merely ran into its time-out
  // would not pass.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(CaptureHttpsTest, RefusalsBeforeAnyConnection) {
  const auto api = client();
  const KelmoraAPIUploadClient uploads(transport);
  const std::string http = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(api.healthCheck(url(http), kToken).error(), Kind::invalidEndpoint);
  EXPECT_EQ(api.healthCheck(url(server.baseURL()), " \n\t").error(), Kind::missingCredential);
  // Both the scheme and the credential are bad here. The answer shows that the credential is
  // checked first.
  EXPECT_EQ(api.healthCheck(url(http), " ").error(), Kind::missingCredential);
  // White space around a token is trimmed, but a line break inside it would begin a new header
  // line, so the whole request is refused.
  EXPECT_EQ(api.healthCheck(url(server.baseURL()), "abc\r\nX-Injected: 1").error(), Kind::invalidRequest);
  EXPECT_EQ(
      uploads.upload(url(http), kToken, bytes("i"), "a.jpg", "image/jpeg", bytes("{}"), "k", std::nullopt)
          .error(),
      Kind::invalidEndpoint);
  EXPECT_EQ(uploads
                .upload(url(server.baseURL()), "", bytes("i"), "a.jpg", "image/jpeg", bytes("{}"), "k",
                        std::nullopt)
                .error(),
            Kind::missingCredential);
  // The length 5 is needed: without it the string would stop at the NUL and the key would be a
  // plain "key".
  EXPECT_EQ(uploads
                .upload(url(server.baseURL()), kToken, bytes("i"), "a.jpg", "image/jpeg", bytes("{}"),
                        std::string("key\0x", 5), std::nullopt)
                .error(),
            Kind::invalidRequest);
  // Checked last so that it covers each refusal above.
  EXPECT_EQ(server.connectionCount(), 0u);
}

// The layout rebuilt from the boundary the request announced.
std::string expectedBody(const std::string& boundary, const std::string& filename, const std::string& type,
                         const std::string& image, const std::string& payload,
                         const std::optional<std::string>& meta) {
  // The CRLF after the image and payload bytes belongs to the delimiter that follows, not to the
  // content; one too many or too few would change the bytes a reader gets.
  std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"" +
                     filename + "\"\r\nContent-Type: " + type + "\r\n\r\n" + image + "\r\n--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"payload\"; filename=\"payload.json\"\r\n"
                     "Content-Type: application/json\r\n\r\n" +
                     payload + "\r\n";
  if (meta)
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"kelmoraMeta\"; filename=\"kelmoraMeta.json\"\r\n"
            "Content-Type: application/json\r\n\r\n" +
            *meta + "\r\n";
  // The two dashes after the boundary mark the end of the body.
  return body + "--" + boundary + "--\r\n";
}

// Takes everything after the prefix, so the boundary must be the last parameter and unquoted.
std::string boundaryOf(const testing::RecordedRequest& request) {
  const std::string type = request.header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  EXPECT_TRUE(type.starts_with(prefix)) << type;
  return type.substr(prefix.size());
}

std::size_t countOf(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

TEST_F(CaptureHttpsTest, UploadsArriveAsLaidOut) {
  server.enqueue({201, {}, ""});
  server.enqueue({413, {}, R"({"error":"too big"})"});
  server.enqueue({500, {}, ""});
  const KelmoraAPIUploadClient uploads(transport);
  // The bytes include a NUL, and a CRLF followed by two dashes. Code that treated the image as
  // text, or took any such dashes for a delimiter, would not deliver it whole.
  const std::string image("\xFF\xD8\x00\r\n--binary\xFF\xD9", 14);
  const auto twoParts = uploads.uploadResult(url(server.baseURL() + "/upload/job"),
                                             std::string(" ") + kToken + " ", bytes(image), "IMG_0001.JPG",
                                             "image/jpeg", bytes(R"({"job":1})"), " key 1 ", std::nullopt);
  ASSERT_TRUE(twoParts);
  EXPECT_EQ(*twoParts, (KelmoraAPIUploadHTTPResult{201, {}}));
  // A 413 is a result here, not an error: the caller gets the status together with the server's
  // body.
  const auto threeParts =
      uploads.uploadResult(url(server.baseURL() + "/upload/job"), kToken, bytes(image), "IMG_0001.JPG",
                           "image/jpeg", bytes(R"({"job":1})"), "key 2", bytes(R"({"version":1})"));
  ASSERT_TRUE(threeParts);
  EXPECT_EQ(threeParts->statusCode, 413);
  EXPECT_EQ(threeParts->body, bytes(R"({"error":"too big"})"));
  // upload() hands back just the status code, and 500 is a value here, whereas the health check
  // turns it into httpServerError.
  EXPECT_EQ(uploads.upload(url(server.baseURL() + "/upload/job"), kToken, bytes(image), "IMG_0001.JPG",
                           "image/jpeg", bytes(R"({"job":1})"), "key 2", std::nullopt),
            500);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].requestLine, "POST /upload/job HTTP/1.1");
  EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + kToken);
  // Unlike the token, the key goes out with its outer spaces.
  EXPECT_EQ(requests[0].header("Idempotency-Key"), " key 1 ");
  // libcurl adds an Accept header by default, so its absence shows that it was switched off.
  EXPECT_FALSE(requests[0].header("Accept"));
  EXPECT_FALSE(requests[0].header("Cookie"));
  EXPECT_EQ(requests[0].bodyText(), expectedBody(boundaryOf(requests[0]), "IMG_0001.JPG", "image/jpeg", image,
                                                 R"({"job":1})", std::nullopt));
  EXPECT_EQ(requests[1].bodyText(), expectedBody(boundaryOf(requests[1]), "IMG_0001.JPG", "image/jpeg", image,
                                                 R"({"job":1})", std::string(R"({"version":1})")));
  // These two requests share the key "key 2", yet each gets a boundary of its own.
  EXPECT_NE(boundaryOf(requests[1]), boundaryOf(requests[2]));
  EXPECT_TRUE(boundaryOf(requests[0]).starts_with("kelmora-"));
}

TEST_F(CaptureHttpsTest, AHostileFileNameStaysInsideItsPart) {
  server.enqueue({200, {}, ""});
  const KelmoraAPIUploadClient uploads(transport);
  // Unescaped, the quote would close the filename parameter, the first CRLF would start a header,
  // and the empty line would turn the rest into content. In the expected body only the quote, CR
  // and LF are escaped; spaces, colons and angle brackets stay.
  const std::string filename = "evil\".jpg\r\nContent-Type: text/html\r\n\r\n<script>";
  // A content type with a line break is not escaped but replaced as a whole by
  // application/octet-stream.
  ASSERT_TRUE(uploads.upload(url(server.baseURL()), kToken, bytes("IMG"), filename, "text/html\r\nX-Evil: 1",
                             bytes("{}"), "k", std::nullopt));
  const auto request = server.requests().at(0);
  const std::string boundary = boundaryOf(request);
  // Two delimiters open the image and the payload. The closing one continues with "--" instead of
  // CRLF and is not counted, so a smuggled part would make this 3.
  EXPECT_EQ(countOf(request.bodyText(), "--" + boundary + "\r\n"), 2u);
  EXPECT_EQ(request.bodyText(),
            expectedBody(boundary, "evil%22.jpg%0D%0AContent-Type: text/html%0D%0A%0D%0A<script>",
                         "application/octet-stream", "IMG", "{}", std::nullopt));
  EXPECT_FALSE(request.header("X-Evil"));
}

TEST_F(CaptureHttpsTest, ALargeBodyGoesWithoutExpectContinue) {
  server.enqueue({200, {}, ""});
  const KelmoraAPIUploadClient uploads(transport);
  // At 3 MiB the body is large enough for libcurl to add "Expect: 100-continue" by itself, which
  // can hold the upload back while it waits for the server's go-ahead.
  const std::vector<std::uint8_t> image(3 * 1024 * 1024, 0xAB);
  ASSERT_EQ(uploads.upload(url(server.baseURL()), kToken, image, "big.jpg", "image/jpeg", bytes("{}"), "k",
                           std::nullopt),
            200);
  const auto request = server.requests().at(0);
  EXPECT_FALSE(request.header("Expect"));
  EXPECT_GT(request.body.size(), image.size());
  // The announced length matches what arrived, so the body was sent with a known size and not in
  // chunks.
  EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
}

TEST_F(CaptureHttpsTest, AnOversizedAnswerIsRefused) {
  // The body is not JSON either. Getting invalidResponse instead of invalidJSON shows that the
  // size is refused before any parsing.
  server.enqueue({200, {}, std::string(2 * 1024 * 1024, 'x')});
  EXPECT_EQ(client().healthCheck(url(server.baseURL()), kToken).error(), Kind::invalidResponse);
}

}  // namespace
}  // namespace kelmora::capture_https_test
