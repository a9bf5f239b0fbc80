// Guards where captures go: a code must resolve to exactly one enabled connection, inside its allowed
// prefixes, and to an https URL on that connection's own host — a path that could turn into a query, a
// fragment or another host would let the code's author redirect uploads. Also guards the photo limit
// under concurrent captures.
#include "Shared/Capture/APICaptureLimitGate.hpp"
#include "Shared/Capture/APIDataQRResolver.hpp"
#include "Shared/Capture/APIPathSecurity.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelmora::apidata_qrresolver_test {
namespace {

using Code = APIDataQRError::Code;

// For literals that are known to parse. Malformed texts are passed to parse directly, where the
// refusal can be checked.
CaptureURL url(const char* text) {
  return CaptureURL::parse(text).value();
}

// The id is optional because a connection may have none. The display name is the same for all of
// them, so it cannot be what a match rests on.
APIConnectionRoutingInfo connection(std::optional<std::string> id, const char* endpoint, bool enabled = true,
                                    std::vector<std::string> prefixes = {"/upload"}) {
  return {UUID::random(), std::move(id), "Studio", url(endpoint), enabled, std::move(prefixes)};
}

// Builds a payload without the parser and leaves the other members at their defaults. The path is
// therefore not normalised beforehand, and the resolver gets it as written here.
APIDataPayload payload(const char* id, const char* path) {
  APIDataPayload p;
  p.connectionId = id;
  p.path = path;
  return p;
}

TEST(CaptureURLTest, ParsesTheParts) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<std::uint16_t> port;
    const char* path;
    std::optional<std::string> user, password, query, fragment;
  };
  // The scheme is lowered to small letters, while the path keeps its escapes as written. An IPv6
  // host keeps its brackets. An explicit 443 is reported as a port, but a colon with nothing after
  // it counts as no port. A question mark inside the query belongs to neither part boundary, and
  // the query ends at the number sign.
  const Case cases[] = {
      {"https://capture.example/api", "https", "capture.example", {}, "/api", {}, {}, {}, {}},
      {"HTTPS://u:p@h.example:8443/a/b?q=1&r#frag", "https", "h.example", 8443, "/a/b", "u", "p", "q=1&r",
       "frag"},
      {"https://127.0.0.1:9/x", "https", "127.0.0.1", 9, "/x", {}, {}, {}, {}},
      {"https://[::1]:443/", "https", "[::1]", 443, "/", {}, {}, {}, {}},
      {"https://[2001:db8::7]", "https", "[2001:db8::7]", {}, "", {}, {}, {}, {}},
      {"https://h/a%20b", "https", "h", {}, "/a%20b", {}, {}, {}, {}},
      {"https://h:/x", "https", "h", {}, "/x", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const auto parsed = CaptureURL::parse(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->scheme(), c.scheme) << c.text;
    EXPECT_EQ(parsed->host(), c.host) << c.text;
    EXPECT_EQ(parsed->port(), c.port) << c.text;
    EXPECT_EQ(parsed->path(), c.path) << c.text;
    EXPECT_EQ(parsed->user(), c.user) << c.text;
    EXPECT_EQ(parsed->password(), c.password) << c.text;
    EXPECT_EQ(parsed->query(), c.query) << c.text;
    EXPECT_EQ(parsed->fragment(), c.fragment) << c.text;
  }
  // These cover a missing scheme or one starting with a digit, a port above 65535 or with a
  // letter, a cut-off escape, an unclosed or non-hex IPv6 address, and raw spaces, control
  // characters, non-ASCII bytes or angle brackets.
  for (const char* bad : {"", "capture.example/api", "1https://h", "https://h:65536/", "https://h:8x/",
                          "https://h/a b", "https://h/a%2", "https://[::1/", "https://[zz::1]/",
                          "https://h\n/", "https://h/\xC3\xA9", "https://a b/", "https://h/<x>"})
    EXPECT_FALSE(CaptureURL::parse(bad)) << bad;
}

TEST(ResolveURLTest, JoinsOnTheBaseHostAndKeepsThePathAPath) {
  struct Case {
    const char* base;
    const char* relative;
    std::optional<std::string> result;  // nullopt: insecurePath
  };
  // A base path already present in the relative one is not repeated: "/api/" with "/api/upload"
  // gives "/api/upload". User, password, query and fragment of the base are dropped, while port
  // and brackets stay. The relative path is decoded and encoded again, so %3F remains an escape
  // and cannot open a query. %40 may become a plain @ because it stands after the host's slash.
  // The base's %20 is not encoded twice. A base that is not https or has no host is refused.
  const Case cases[] = {
      {"https://h/api/", "/upload", "https://h/api/upload"},
      {"https://h/api/", "/api/upload", "https://h/api/upload"},
      {"https://h/api", "/api", "https://h/api"},
      {"https://h", "/upload", "https://h/upload"},
      {"HTTPS://h:8443/base?x=1#f", "/u", "https://h:8443/base/u"},
      {"https://user:pw@h/", "/u", "https://h/u"},
      {"https://[::1]:9/", "/u", "https://[::1]:9/u"},
      {"https://h/", "/a%3Fb", "https://h/a%3Fb"},
      {"https://h/", "/a%23b", "https://h/a%23b"},
      {"https://h/", "/a%0D%0Ab", "https://h/a%0D%0Ab"},
      {"https://h/", "/a%00b", "https://h/a%00b"},
      {"https://h/", "/a%40evil.example", "https://h/a@evil.example"},
      {"https://h/sp%20ace/", "/u", "https://h/sp%20ace/u"},
      {"http://h/", "/u", std::nullopt},
      {"https:/no-host", "/u", std::nullopt},
      {"mailto:a@b", "/u", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto resolved = APIPathSecurity::resolveURL(url(c.base), c.relative);
    if (c.result) {
      ASSERT_TRUE(resolved) << c.base << " " << c.relative;
      EXPECT_EQ(resolved->string(), *c.result) << c.base << " " << c.relative;
      // The string comparison alone would not show how the result is split, so the parts are
      // checked for a query or fragment too.
      EXPECT_FALSE(resolved->query()) << c.relative;
      EXPECT_FALSE(resolved->fragment()) << c.relative;
    } else {
      ASSERT_FALSE(resolved) << c.base;
      EXPECT_EQ(resolved.error(), Code::insecurePath) << c.base;
    }
  }
  // A blank path keeps its own code here and is not folded into insecurePath.
  EXPECT_EQ(APIPathSecurity::resolveURL(url("https://h/"), " ").error(), Code::missingPath);
}

TEST(DataQRResolverTest, MatchesExactlyOneEnabledConnection) {
  struct Case {
    const char* name;
    std::vector<APIConnectionRoutingInfo> connections;
    APIDataPayload payload;
    std::optional<Code> error;
  };
  // Several cases break two rules to fix which one is reported. "disabledBeforePrefixes" has no
  // prefixes either, yet says disabled. In "httpEndpoint" the prefix "/" admits the path, so the
  // refusal can come only from the endpoint. Two ids that differ in case are duplicates, even
  // though their hosts differ, and no first match is taken.
  const Case cases[] = {
      {"caseDiffersDuplicate",
       {connection("Studio", "https://a/"), connection("STUDIO", "https://b/")},
       payload("studio", "/upload"),
       Code::duplicateConnectionId},
      {"noIdNeverMatches",
       {connection(std::nullopt, "https://a/")},
       payload("studio", "/upload"),
       Code::unknownConnection},
      {"disabledBeforePrefixes",
       {connection("studio", "https://a/", false, {})},
       payload("studio", "/x"),
       Code::connectionDisabled},
      {"allPrefixesInvalid",
       {connection("studio", "https://a/", true, {"", "https://a/upload"})},
       payload("studio", "/upload"),
       Code::insecurePath},
      {"outsidePrefix",
       {connection("studio", "https://a/")},
       payload("studio", "/uploads"),
       Code::insecurePath},
      {"httpEndpoint",
       {connection("studio", "http://a/", true, {"/"})},
       payload("studio", "/upload"),
       Code::insecurePath},
      {"resolved",
       {connection("other", "https://x/"), connection("Studio", "https://a:444/api")},
       payload("studio", "/upload/1"),
       std::nullopt},
  };
  for (const Case& c : cases) {
    const auto resolved = APIDataQRResolver::resolve(c.payload, c.connections);
    if (c.error) {
      ASSERT_FALSE(resolved) << c.name;
      EXPECT_EQ(resolved.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(resolved) << c.name;
      // The URL and the index 1 below belong to the single successful case; a second one would
      // need its expectations moved into the table. Index 1 shows that the matching connection was
      // chosen and not the first.
      EXPECT_EQ(resolved->uploadURL.string(), "https://a:444/api/upload/1");
      EXPECT_EQ(resolved->connection, c.connections[1]);
    }
  }
  // The text form parses first, and reports the parse's refusal.
  EXPECT_EQ(APIDataQRResolver::resolve("[]", {}).error(), Code::invalidJSON);
}

TEST(CaptureLimitGateTest, ReservationsCommitsReleasesAndGenerations) {
  APICaptureLimitGate gate(1);
  // A reservation occupies the place before any photo exists: with a limit of 1 the next attempt
  // fails until the token is released.
  const auto token = gate.tryReserve();
  ASSERT_TRUE(token);
  EXPECT_FALSE(gate.tryReserve());
  gate.release(*token);
  EXPECT_TRUE(gate.canCapture());
  const auto second = gate.tryReserve();
  // Committing turns the reservation into a photo, so the place stays taken and the gate stays
  // closed.
  gate.commit(*second);
  EXPECT_EQ(gate.photosTaken(), 1);
  EXPECT_FALSE(gate.canCapture());

  // A reset between reserve and commit: the old token changes nothing.
  gate.reset(3, false);
  // The token belongs to the state before the second reset, so committing it leaves the count at
  // the 1 photo that reset(3, false) kept.
  const auto fresh = gate.tryReserve();
  gate.reset(3, false);
  gate.commit(*fresh);
  EXPECT_EQ(gate.photosTaken(), 1);
  // ...and, not cleared, the stale reservation still counts until restored.
  EXPECT_TRUE(gate.tryReserve());
  // With a limit of 3, the photo taken, the stale reservation and the one just granted fill all
  // places: 1 + 1 + 1 = 3.
  EXPECT_FALSE(gate.tryReserve());
  // A negative count is raised to 0, as it would otherwise allow more photos than the limit.
  gate.restoreTaken(-5);
  EXPECT_EQ(gate.photosTaken(), 0);
  EXPECT_TRUE(gate.canCapture());
  // Giving back a photo when none is counted stays at 0 and does not go below it.
  gate.releaseCommittedPhoto();
  EXPECT_EQ(gate.photosTaken(), 0);

  APICaptureLimitGate unlimited(std::nullopt);
  // The tokens are neither committed nor released, so a hidden limit on open reservations would
  // show up here.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(unlimited.tryReserve());
}

TEST(CaptureLimitGateTest, ConcurrentReservationsNeverPassTheLimit) {
  APICaptureLimitGate gate(100);
  // Counted outside the gate by eight threads at once, so it has to be atomic. It checks the
  // gate's own number independently.
  std::atomic<int> granted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // Eight threads make 8 x 1000 = 8000 attempts for 100 places. Checking and reserving must be
      // one step in the gate, or two threads could both see 99 and both pass.
      for (int i = 0; i < 1000; ++i)
        if (const auto token = gate.tryReserve()) {
          ++granted;
          // Nothing is released, so a granted place does not come back and the total can be
          // compared exactly.
          gate.commit(*token);
        }
    });
  // The threads use the gate and the counter by reference, so they must end before either is read
  // or destroyed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(granted.load(), 100);
  EXPECT_EQ(gate.photosTaken(), 100);
}

}  // namespace
}  // namespace kelmora::apidata_qrresolver_test
