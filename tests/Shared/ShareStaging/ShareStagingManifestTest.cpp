// Guards against a staging manifest whose file paths escape the staging folder, that reads with a key
// missing or an unknown kind, or a share extension that sends by itself where the app must take over.
#include "Shared/ShareStaging/ShareStagingManifest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Shared/Json/JsonDocument.hpp"
#include "Shared/ShareStaging/ShareDestinationReadiness.hpp"
#include "Shared/Text/StringCatalog.hpp"

namespace kelmora::share_staging_manifest_test {
namespace {

using I = ShareDestinationIntent;
using M = ShareDestinationExecutionMode;

// The second resource leaves out uti, so the fixture covers that key both present and absent.
// Whatever is added here must be in the form the encoder writes, because the round trip below
// compares the whole value.
constexpr std::string_view kManifest = R"({
  "version": 1,
  "sessionID": "6F9619FF-8B86-4011-B42D-00C04FC964FF",
  "createdAt": "2026-12-17T06:30:00Z",
  "items": [
    {"id": "11111111-2222-4333-8444-555555555555", "logicalKind": "livePhoto", "livePhotoPairID": "PAIR-1",
     "resources": [
       {"filename": "IMG_1.HEIC", "relativePath": "Items/IMG_1.HEIC", "uti": "public.heic", "kind": "photo"},
       {"filename": "IMG_1.MOV", "relativePath": "Items/IMG_1.MOV", "kind": "video"}]}
  ],
  "destination": {"kind": "mac", "mac": {"macInstanceID": "MAC-1", "displayName": "Studio"}},
  "recoveryState": "awaitingHandoff"
})";

TEST(ShareStagingManifestTest, SafeJoinRefusesEscapesAndTakesPlainPaths) {
  const std::filesystem::path folder = "/staging/S1";
  struct Row {
    std::string relative;
    bool takes;
  };
  // The NUL row needs its explicit length of 3; built from the bare literal, the string would end
  // at the NUL and test the plain name "a". The last row starts with two dots and still passes, so
  // the check has to judge whole path components and not a prefix.
  for (const Row& r :
       {Row{"../x", false}, Row{"/etc/passwd", false}, Row{"a/../../b", false}, Row{"a\\b", false},
        Row{"", false}, Row{std::string("a\0b", 3), false}, Row{"a//b", false}, Row{"a/./b", false},
        Row{"Items/", false}, Row{"Items/IMG_1.HEIC", true}, Row{"..hidden/x", true}}) {
    // The test creates nothing at /staging/S1, so the accepted rows hold only if the join works
    // without the files being there.
    const auto joined = ShareStagingManifest::resolvedPath(folder, r.relative);
    EXPECT_EQ(joined.has_value(), r.takes) << r.relative;
  }
  EXPECT_EQ(*ShareStagingManifest::resolvedPath(folder, "Items/IMG_1.HEIC"), folder / "Items" / "IMG_1.HEIC");
}

TEST(ShareStagingManifestTest, FixtureRoundTripsAndEveryRequiredKeyIsNeeded) {
  const auto parsed = *parseJsonText(kManifest);
  const auto manifest = decodeJsonValue<ShareStagingManifest>(parsed);
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(manifest->items[0].resources[1].kind, MediaKind::video);
  EXPECT_EQ(manifest->recoveryState, ShareStagingRecoveryState::awaitingHandoff);
  // JSON objects compare without regard to key order, but a null written for the second resource's
  // absent uti would make the two sides differ.
  EXPECT_EQ(encodeJsonValue(*manifest).value(), parsed);

  for (const char* key : {"version", "sessionID", "createdAt", "items"}) {
    // A fresh copy for each key leaves out just one key at a time; otherwise the first loss would
    // hide whether the later ones matter.
    auto damaged = parsed;
    damaged.erase(key);
    EXPECT_FALSE(decodeJsonValue<ShareStagingManifest>(damaged)) << key;
  }
  for (const char* key : {"id", "logicalKind", "resources"}) {
    auto damaged = parsed;
    damaged["items"][0].erase(key);
    EXPECT_FALSE(decodeJsonValue<ShareStagingManifest>(damaged)) << key;
  }
  for (const char* key : {"filename", "relativePath", "kind"}) {
    auto damaged = parsed;
    // The uti key is not in this list because the second resource already decodes without it.
    damaged["items"][0]["resources"][0].erase(key);
    EXPECT_FALSE(decodeJsonValue<ShareStagingManifest>(damaged)) << key;
  }
  for (const auto& [path, bad] :
       std::vector<std::pair<std::string, nlohmann::json>>{{"/recoveryState", "lost"},
                                                           {"/destination", {{"kind", "printer"}}},
                                                           {"/destination", {{"kind", "iPhone"}}},
                                                           {"/items/0/logicalKind", "image"}}) {
    auto damaged = parsed;
    // The JSON pointer reaches nested values such as /items/0/logicalKind. The keys recoveryState
    // and destination may be absent, but a present value that is not understood must fail the
    // whole decode and not be read as absent.
    damaged[nlohmann::json::json_pointer(path)] = bad;
    EXPECT_FALSE(decodeJsonValue<ShareStagingManifest>(damaged)) << path;
  }
}

TEST(ShareStagingManifestTest, OptionalPartsAndDestinationKinds) {
  auto bare = *parseJsonText(kManifest);
  bare.erase("destination");
  bare.erase("recoveryState");
  bare["version"] = 2;
  // The items key is required, yet its array may be empty.
  bare["items"] = nlohmann::json::array();
  const auto manifest = decodeJsonValue<ShareStagingManifest>(bare);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->version, 2);
  EXPECT_FALSE(manifest->destination);
  // Both sides lack destination and recoveryState, so an absent optional has to be left out on
  // encoding and not written as null.
  EXPECT_EQ(encodeJsonValue(*manifest).value(), bare);

  EXPECT_EQ(decodeJson<ShareDestinationIntent>(R"({"kind":"filesFolder"})").value(), (I{I::FilesFolder{}}));
  // The extra filesFolderID is accepted and dropped: the value equals a plain SaveToFiles and
  // encodes without the key.
  const auto save = decodeJson<ShareDestinationIntent>(
      R"({"kind":"saveToFiles","filesFolderID":"6F9619FF-8B86-4011-B42D-00C04FC964FF"})");
  ASSERT_TRUE(save);
  EXPECT_EQ(*save, (I{I::SaveToFiles{}}));
  EXPECT_EQ(encodeJson(*save).value(), R"({"kind":"saveToFiles"})");

  auto swapped = decodeJsonValue<ShareStagingManifest>(*parseJsonText(kManifest)).value();
  auto other = swapped;
  swapped.items.push_back(other.items[0]);
  swapped.items[1].id = UUID();
  // Now swapped holds A, B and other holds B, A, where B is A with another id. The id has to
  // change before this copy, or both lists would be A, A and compare equal.
  other.items.insert(other.items.begin(), swapped.items[1]);
  EXPECT_NE(swapped, other);
}

TEST(ShareDestinationReadinessTest, ModeTable) {
  namespace R = ShareDestinationReadiness;
  using K = SendDestinationKind;
  const MacTransferDestination mac{"MAC-1", "Studio", std::nullopt};
  DiscoveredIPhonePeer peer("Kelmora (Ann)", {}, "P-1", std::nullopt, std::nullopt, std::nullopt, 8, {});
  FilesFolderDestination folder;
  // In the four files rows the last flag decides while the flag before it is true, and a folder
  // does not help. When that earlier flag is false, the folder decides: direct with one, the main
  // app without.
  EXPECT_EQ(R::mode(K::files, {}, {}, false, {}, true, true), M::direct);
  EXPECT_EQ(R::mode(K::files, {}, {}, false, folder, true, false), M::requiresMainApp);
  EXPECT_EQ(R::mode(K::files, {}, {}, false, folder, false, false), M::direct);
  EXPECT_EQ(R::mode(K::files, {}, {}, false, {}, false, false), M::requiresMainApp);
  // The two mac rows differ only in the flag after the destination, so a known Mac alone is not
  // enough for a direct send.
  EXPECT_EQ(R::mode(K::mac, {}, mac, false, {}, false, false), M::requiresMainApp);
  EXPECT_EQ(R::mode(K::mac, {}, mac, true, {}, false, false), M::direct);
  // A ready Mac must not count for an iPhone send that has no peer.
  EXPECT_EQ(R::mode(K::iPhone, {}, mac, true, {}, false, true), M::requiresMainApp);
  EXPECT_EQ(R::mode(K::iPhone, peer, {}, false, {}, false, false), M::direct);
  // Only protocolMax changes between the two checks, so 7 is already too low for a direct send to
  // the peer that passed just before.
  peer.protocolMax = 7;
  EXPECT_EQ(R::mode(K::iPhone, peer, {}, false, {}, false, false), M::requiresMainApp);
  // With a default-built catalog the title comes out as the lookup key, which pins the key's
  // spelling.
  EXPECT_EQ(title(K::iPhone, StringCatalog()), "send.destination.iphone");
  EXPECT_EQ(decodeJson<SendDestinationKind>(R"("files")").value(), K::files);
}

}  // namespace
}  // namespace kelmora::share_staging_manifest_test
