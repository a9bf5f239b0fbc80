// Every reader of a shooting file reports to the one decoding log: a shooting that one of them cannot
// read and therefore leaves out (of the library, a migration, a located folder, the remembered copy of
// a folder that is away, a removal, a copy or a transfer) must leave its reason there, or it vanishes without
// a trace. Each case hands one reader a file that does not decode.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "Mac/Library/ShootingContainerCopy.hpp"
#include "Mac/LiveShooting/ShootingLibraryTransfer.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// A shooting file whose name is a number: it parses as JSON and fails as a shooting.
constexpr std::string_view kUndecodable = R"({"name":3})";

// An ASSERT leaves just the function it stands in, so a failed write here is reported but the
// calling case still runs on to its own checks.
void writeUndecodable(const fs::path& file) {
  ASSERT_TRUE(FileSystem::createDirectories(file.parent_path()));
  ASSERT_TRUE(FileSystem::writeAtomically(file, kUndecodable));
}

// Both the category and the text have to match, so a line with the same words under another
// category does not count as a report to the decoding log.
std::ptrdiff_t decodeFailures(const test::LogCapture& capture) {
  // The lines are taken once into a local, so that begin and end belong to the same container.
  const auto lines = capture.lines();
  return std::count_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.category == LiveShootingSessionDecoding::kLogCategory &&
           line.text.find("shooting.json decode failed") != std::string::npos;
  });
}

// Replaces every remembered copy of a shooting in access.json with `text`, as Base64.
void replaceSnapshots(const fs::path& accessFile, std::string_view text) {
  auto json = nlohmann::json::parse(test::readText(accessFile));
  const std::string encoded =
      base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  int replaced = 0;
  // A std::function rather than a plain lambda, because the walk calls itself by name. It visits
  // the whole tree, so it does not depend on where in access.json the copies lie.
  std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& value) {
    if (value.is_object()) {
      for (auto& [key, member] : value.items()) {
        // A "snapshot" member that is not a string is not replaced but walked like any other
        // value.
        if (key == "snapshot" && member.is_string()) {
          member = encoded;
          ++replaced;
        } else {
          walk(member);
        }
      }
    } else if (value.is_array()) {
      for (auto& member : value) walk(member);
    }
  };
  walk(json);
  // Without this check, a renamed key would leave the remembered copies readable and the failure
  // would show up far from its cause.
  ASSERT_GT(replaced, 0) << "access.json remembers no shooting";
  ASSERT_TRUE(FileSystem::writeAtomically(accessFile, json.dump()));
}

// The cases share nothing but the final check: each one sets up its own files, runs one reader and
// asserts what that reader answers when it has to leave the shooting out.
TEST(ShootingDecodeLogReaders, EachReaderLogsAShootingFileItCannotDecode) {
  struct Case {
    const char* reader;
    std::function<void(const fs::path& dir)> run;
  };
  const Case cases[] = {
      {"the store's load of the library",
       [](const fs::path& dir) {
         const fs::path root = dir / "Lib.kelmoralibrary";
         writeUndecodable(root / "Shootings" / UUID::random().string() / "shooting.json");
         LiveShootingStore store({root, std::nullopt});
         EXPECT_TRUE(store.sessions().empty());
       }},
      {"the migration of an old shootings folder",
       [](const fs::path& dir) {
         const fs::path legacy = dir / "Live Shootings";
         // The old folder's file is called session.json, yet decodeFailures looks for the text
         // "shooting.json decode failed", so the migration has to log with that same wording.
         writeUndecodable(legacy / UUID::random().string() / "session.json");
         LiveShootingStore store({dir / "Lib.kelmoralibrary", legacy});
         EXPECT_TRUE(store.sessions().empty());
       }},
      {"locating a shooting's folder",
       [](const fs::path& dir) {
         LiveShootingStore store({dir / "Lib.kelmoralibrary", std::nullopt});
         const fs::path folder = dir / "Card" / "Shoot";
         writeUndecodable(folder / "shooting.json");
         // The ID is random because the folder cannot supply one: its file does not decode, and
         // locating has to fail on that.
         EXPECT_FALSE(store.places().locateExternal(UUID::random(), folder, false));
       }},
      {"the remembered copy of a folder that is away",
       [](const fs::path& dir) {
         const fs::path root = dir / "Lib.kelmoralibrary";
         const fs::path access = dir / "Kelmora" / "Shooting Library";
         const fs::path folder = dir / "Card" / "Shoot";
         LiveShootingSession shooting = test::makeShooting("outside", 1'000);
         shooting.storage = ShootingStorageRecord{1, ShootingStorageKind::externalFolder};
         // Here the file on the card is a good one. The undecodable text goes into the remembered
         // copy later, so the shooting can first be located normally.
         ASSERT_TRUE(ShootingStorageEngine::writeShooting(shooting, folder));
         {
           LiveShootingStore store({root, std::nullopt, access, std::chrono::milliseconds(0)});
           ASSERT_TRUE(store.places().locateExternal(shooting.sessionID, folder, true));
           // replaceSnapshots reads access.json from disk, so the remembered copy has to be
           // written out before this store goes away.
           store.places().flushAccessCache();
         }
         // With the card's folder renamed, the shooting's own file is out of reach, and the copy
         // in access.json is the one source left for it.
         fs::rename(dir / "Card", dir / "Card-away");
         replaceSnapshots(access / "access.json", kUndecodable);
         // A new store is needed, since the first one had already read the shooting while it was
         // still good.
         LiveShootingStore store({root, std::nullopt, access, std::chrono::milliseconds(0)});
         EXPECT_FALSE(store.session(shooting.sessionID));
       }},
      {"removing a transferred shooting's source",
       [](const fs::path& dir) {
         LiveShootingStore store({dir / "Lib.kelmoralibrary", std::nullopt});
         const fs::path source = dir / "Elsewhere" / UUID::random().string();
         writeUndecodable(source / "shooting.json");
         (void)store.contents().removeTransferredSource(UUID::random(), source);
       }},
      {"giving a copied container a new identity",
       [](const fs::path& dir) {
         const fs::path root = dir / "Lib.kelmoralibrary";
         const fs::path copied = root / "Staging" / "copy";
         writeUndecodable(copied / "shooting.json");
         EXPECT_EQ(
             ShootingContainerCopy::replaceContainerIdentity(copied, root, test::makeShooting("copy", 1))
                 .error(),
             ShootingCopyError::missingSession);
         // The refusal must not cost the user the file: its text is compared with what was written
         // before the call.
         EXPECT_EQ(test::readText(copied / "shooting.json"), kUndecodable) << "the unreadable file is kept";
       }},
      {"keeping the copy a transfer installed",
       [](const fs::path& dir) {
         const fs::path root = dir / "Lib.kelmoralibrary";
         LiveShootingStore store({root, std::nullopt});
         const UUID id = UUID::random();
         const fs::path installed = dir / "Other.kelmoralibrary" / "Shootings" / id.string();
         writeUndecodable(installed / "shooting.json");
         // The receipt names the place in this store's library and the installed copy in the other
         // library; only the installed copy exists, and it does not decode.
         const LibraryReceipt receipt{id, root / "Shootings" / id.string(), dir / "Other.kelmoralibrary",
                                      installed};
         const auto kept = ShootingLibraryTransfer::keepTransferCopy(store, receipt);
         // The assertion comes first because error() may be asked for only when there is no value.
         ASSERT_FALSE(kept);
         EXPECT_EQ(kept.error(), StoreError::storageUnavailable);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    // A new folder and a new capture for each case keep one reader's log line from satisfying the
    // check for the next.
    test::TempDir dir;
    test::LogCapture capture;
    c.run(dir.path());
    // At least one line, not exactly one: a reader may come across the same file more than once.
    EXPECT_GE(decodeFailures(capture), 1);
  }
}

}  // namespace
}  // namespace kelmora
