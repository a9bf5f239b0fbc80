// Guards the references folder of a library: only readable records in their own upper-case folder are
// references, an unreadable folder is never mistaken for an empty one, and copying references between
// libraries never replaces or merges a folder that is already there.
#include "Mac/Store/StandardizationReferenceLibrary.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Log/LogCapture.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  if (!FileSystem::writeAtomically(path, text)) throw std::runtime_error("write failed");
}

std::string record(const std::string& id, const std::string& name, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","name":")" + name +
         R"(","createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-02T00:00:00Z")" + extra + "}";
}

UUID addReference(const fs::path& root, const std::string& name, const std::string& extra = "") {
  const UUID id = UUID::random();
  writeFile(root / "References" / id.string() / "reference.json", record(id.string(), name, extra));
  return id;
}

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> namesOf(const std::vector<StandardizationReference>& list) {
  std::vector<std::string> names;
  for (const auto& reference : list) names.push_back(reference.name);
  return names;
}

TEST(StandardizationReferenceLibrary, ListsReadableRecordsInTheirOwnFolderByName) {
  test::TempDir dir;
  const StandardizationReferenceLibrary library(dir.path());
  EXPECT_TRUE(library.list().empty());
  EXPECT_EQ(library.listIfReadable(), std::vector<StandardizationReference>{});

  addReference(dir.path(), "Stand 10");
  addReference(dir.path(), "stand 2");
  addReference(dir.path(), "Stand 1");
  // The id written in lower case inside the upper-case folder still names it.
  const UUID lower = UUID::random();
  writeFile(dir / "References" / lower.string() / "reference.json", record(lower.lowercaseString(), "Lower"));
  // Left out: a lower-case folder, another id, a strict field of the wrong type, no record, a plain file.
  const UUID misplaced = UUID::random();
  writeFile(dir / "References" / misplaced.lowercaseString() / "reference.json",
            record(misplaced.string(), "misplaced"));
  writeFile(dir / "References" / UUID::random().string() / "reference.json",
            record(UUID::random().string(), "other id"));
  addReference(dir.path(), "bad preview", R"(,"previewFileName":7)");
  fs::create_directories(dir / "References" / UUID::random().string());
  writeFile(dir / "References" / ".hidden", "x");
  // A tolerant field that cannot be read does not reject the record.
  addReference(dir.path(), "odd contour", R"(,"contour":"scribble")");

  EXPECT_EQ(namesOf(library.list()),
            (std::vector<std::string>{"Lower", "odd contour", "Stand 1", "stand 2", "Stand 10"}));

  fs::remove_all(dir / "References");
  writeFile(dir / "References", "not a folder");
  EXPECT_FALSE(library.listIfReadable());
  EXPECT_TRUE(library.list().empty());
}

TEST(StandardizationReferenceLibrary, EnsureCopiesNeverReplacesADestinationFolder) {
  test::TempDir dir;
  const fs::path from = dir / "From";
  const fs::path to = dir / "To";
  const UUID fresh = addReference(from, "fresh");
  writeFile(from / "References" / fresh.string() / "preview.jpg", "jpg");
  writeFile(dir / "secret", "s");
  fs::create_symlink(dir / "secret", from / "References" / fresh.string() / "link");
  const UUID same = addReference(from, "same");
  writeFile(from / "References" / same.string() / "sub" / "a", "1");
  fs::create_directories(to / "References");
  fs::copy(from / "References" / same.string(), to / "References" / same.string(),
           fs::copy_options::recursive);
  writeFile(to / "References" / same.string() / "sub" / "a", "differs only below");
  const UUID extra = addReference(from, "extra");
  fs::copy(from / "References" / extra.string(), to / "References" / extra.string(),
           fs::copy_options::recursive);
  writeFile(to / "References" / extra.string() / ".hidden", "more");
  const UUID missing = UUID::random();

  const auto outcomes =
      StandardizationReferenceLibrary::ensureCopies({fresh, same, fresh, extra, missing}, from, to);
  EXPECT_EQ(outcomes, (std::map<UUID, StandardizationReferenceCopy>{
                          {fresh, StandardizationReferenceCopy::copied},
                          {same, StandardizationReferenceCopy::alreadyPresent},
                          {extra, StandardizationReferenceCopy::keptExisting},
                          {missing, StandardizationReferenceCopy::missingSource}}));
  EXPECT_TRUE(fs::exists(to / "References" / fresh.string() / "preview.jpg"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(to / "References" / fresh.string() / "link")));
  EXPECT_TRUE(fs::exists(to / "References" / extra.string() / ".hidden"));

  // Into itself every reference is already there.
  const auto self = StandardizationReferenceLibrary::ensureCopies({fresh, same}, from, from);
  EXPECT_EQ(self.at(fresh), StandardizationReferenceCopy::alreadyPresent);
  EXPECT_EQ(self.at(same), StandardizationReferenceCopy::alreadyPresent);
}

TEST(StandardizationReferenceLibrary, ListsTheWholeRecordInItsStoredForm) {
  test::TempDir dir;
  const UUID id = addReference(dir.path(), "Shoe",
                               R"(,"referenceEdge":{"startX":-0.2,"startY":0.5,"endX":0.8,"endY":1.4})"
                               R"(,"outlierPercent":12.5,"contourOrigin":"traced")");
  const auto list = StandardizationReferenceLibrary(dir.path()).list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, id);
  EXPECT_EQ(list[0].referenceEdge, (StandardizationReferenceEdge{0, 0.5, 0.8, 1}));
  EXPECT_EQ(list[0].outlierPercent, 13);
  EXPECT_FALSE(list[0].contourOrigin);
}

// The preview name comes from a file: only one plain component may become a path inside the folder.
TEST(StandardizationReferenceLibrary, PreviewPathRefusesNamesThatLeaveTheReferenceFolder) {
  const StandardizationReferenceLibrary library("/lib");
  StandardizationReference reference;
  reference.id = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(library.previewPath(reference),
            fs::path("/lib/References/E621E1F8-C36C-495A-93FC-0C247A3E6E5F/preview.jpg"));
  for (const char* name : {"../../shooting.json", "/etc/passwd", "sub/preview.jpg", "..", ""}) {
    reference.previewFileName = name;
    EXPECT_FALSE(library.previewPath(reference)) << name;
  }
}

TEST(StandardizationReferenceLibrary, ACopyThatCannotBeWrittenFailsWithOneLogLine) {
  test::TempDir dir;
  const UUID id = addReference(dir / "From", "any");
  test::LogCapture log;
  const test::ScopedFileFault refused({FileOperation::mkdir, EACCES, "/To"});
  const auto outcomes = StandardizationReferenceLibrary::ensureCopies({id}, dir / "From", dir / "To");
  EXPECT_EQ(outcomes.at(id), StandardizationReferenceCopy::failed);
  EXPECT_TRUE(log.contains("REFERENCE COPY failed id=" + id.string()));
  EXPECT_FALSE(fs::exists(dir / "To" / "References" / id.string()));
}

// A copy cut short must not later pass for a reference already present.
TEST(StandardizationReferenceLibrary, ACopyThatFailsPartWayLeavesNothingThatCountsAsPresent) {
  test::TempDir dir;
  const UUID id = addReference(dir / "From", "any");
  writeFile(dir / "From" / "References" / id.string() / "preview.jpg", "jpeg");
  {
    const test::ScopedFileFault full({FileOperation::write, ENOSPC, "preview"});
    EXPECT_EQ(StandardizationReferenceLibrary::ensureCopies({id}, dir / "From", dir / "To").at(id),
              StandardizationReferenceCopy::failed);
  }
  EXPECT_FALSE(fs::exists(dir / "To" / "References" / id.string()));
  EXPECT_TRUE(StandardizationReferenceLibrary(dir / "To").list().empty());
  EXPECT_EQ(StandardizationReferenceLibrary::ensureCopies({id}, dir / "From", dir / "To").at(id),
            StandardizationReferenceCopy::copied);
  EXPECT_EQ(StandardizationReferenceLibrary(dir / "To").list().size(), 1u);
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir / "To" / "References")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << "a staged copy was left behind";
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

// A reference marked in the crop editor is written where the listing finds it, and a damaged file
// already there is kept aside, never written over.
TEST(StandardizationReferenceLibrary, ASavedReferenceListsAgainAndADamagedFileIsKeptAside) {
  test::TempDir dir;
  const StandardizationReferenceLibrary library(dir.path());
  StandardizationReference reference;
  reference.id = UUID::random();
  reference.name = "Bar";
  reference.createdAt = reference.updatedAt = Date::fromSecondsSince1970(1'700'000'000);
  reference.referenceEdge = StandardizationReferenceEdge{0.1, 0.6, 0.8, 0.4};
  const fs::path file = library.folder(reference.id) / "reference.json";
  writeFile(file, "{\"id\": trunc");

  ASSERT_TRUE(library.save(reference));
  EXPECT_EQ(library.list(), std::vector<StandardizationReference>{reference});
  std::size_t keptAside = 0;
  for (const auto& entry : fs::directory_iterator(library.folder(reference.id)))
    keptAside += entry.path().filename().string().starts_with("reference.json.unreadable-");
  EXPECT_EQ(keptAside, 1u);

  reference.name = "Bar, moved";
  ASSERT_TRUE(library.save(reference));
  EXPECT_EQ(library.list().front().name, "Bar, moved");
}

// A new reference whose save fails at any step leaves nothing in the References folder, hidden or
// not, where an empty folder named for it once stayed (and was found by every later save and start).
TEST(StandardizationReferenceLibrary, ANewReferenceWhoseSaveFailsLeavesNoFolder) {
  const struct {
    const char* name;
    FileFault fault;
  } cases[] = {
      {"write", {FileOperation::write, ENOSPC, "References"}},
      {"fsync", {FileOperation::fsync, EIO, "References"}},
      {"folder into place", {FileOperation::rename, EIO, "References", 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const StandardizationReferenceLibrary library(dir.path());
    StandardizationReference reference;
    reference.id = UUID::random();
    reference.name = "Disc";
    reference.createdAt = reference.updatedAt = Date::fromSecondsSince1970(1'700'000'000);
    {
      test::ScopedFileFault fault(c.fault);
      EXPECT_FALSE(library.save(reference));
    }
    EXPECT_EQ(entriesOf(library.referencesFolder()), std::vector<std::string>{});
    ASSERT_TRUE(library.save(reference));
    EXPECT_EQ(library.list(), std::vector<StandardizationReference>{reference});
  }
}

// A reference moved to the Trash comes back from there whole (every file of its folder), leaving
// neither the item nor its info file in the Trash; a take-back never replaces a folder that is back
// in its place, and then leaves the Trash's copy where it is.
TEST(StandardizationReferenceLibrary, ATrashedReferenceIsTakenBackWholeAndNeverOverAnother) {
  test::XdgSandbox sandbox;
  const StandardizationReferenceLibrary library(sandbox.home() / "Library");
  const UUID id = addReference(sandbox.home() / "Library", "Disc");
  writeFile(library.folder(id) / "preview.jpg", "jpeg");
  const fs::path trash = sandbox.dataHome() / "Trash";

  const auto inTrash = library.moveToTrash(id);
  ASSERT_TRUE(inTrash);
  EXPECT_EQ(entriesOf(trash / "files"), std::vector<std::string>{id.string()});
  EXPECT_EQ(entriesOf(trash / "info"), std::vector<std::string>{id.string() + ".trashinfo"});
  EXPECT_TRUE(library.list().empty());

  ASSERT_TRUE(library.takeBackFromTrash(id, *inTrash));
  EXPECT_EQ(namesOf(library.list()), std::vector<std::string>{"Disc"});
  EXPECT_EQ(entriesOf(library.folder(id)), (std::vector<std::string>{"preview.jpg", "reference.json"}));
  EXPECT_EQ(entriesOf(trash / "files"), std::vector<std::string>{});
  EXPECT_EQ(entriesOf(trash / "info"), std::vector<std::string>{});
  EXPECT_FALSE(library.takeBackFromTrash(id, *inTrash)) << "taken back twice";

  const auto again = library.moveToTrash(id);
  ASSERT_TRUE(again);
  writeFile(library.folder(id) / "reference.json", record(id.string(), "Made again"));
  EXPECT_FALSE(library.takeBackFromTrash(id, *again));
  EXPECT_EQ(namesOf(library.list()), std::vector<std::string>{"Made again"});
  EXPECT_EQ(entriesOf(*again), (std::vector<std::string>{"preview.jpg", "reference.json"}));
}

// A FIFO or a folder where reference.json is expected is no readable file: listing leaves that entry
// out (and does not wait on the FIFO for a writer that never comes), comparing counts two such entries
// as alike and one against a file as different, and saving keeps the entry aside instead of writing
// into it.
TEST(StandardizationReferenceLibrary, ASpecialFileWhereAReferenceFileIsExpectedIsNeverReadAsOne) {
  test::TempDir dir;
  const fs::path root = dir / "Lib";
  const UUID kept = addReference(root, "kept");
  const UUID fifo = UUID::random();
  fs::create_directories(root / "References" / fifo.string());
  ASSERT_EQ(::mkfifo((root / "References" / fifo.string() / "reference.json").c_str(), 0600), 0);
  const UUID folder = UUID::random();
  fs::create_directories(root / "References" / folder.string() / "reference.json");
  const StandardizationReferenceLibrary library(root);
  EXPECT_EQ(namesOf(library.list()), std::vector<std::string>{"kept"});

  // The same special entry beside reference.json in both folders matches; against a file it does not.
  const fs::path to = dir / "To";
  const UUID both = addReference(root, "both");
  ASSERT_EQ(::mkfifo((root / "References" / both.string() / "pipe").c_str(), 0600), 0);
  fs::create_directories(to / "References" / both.string());
  fs::copy_file(root / "References" / both.string() / "reference.json",
                to / "References" / both.string() / "reference.json");
  ASSERT_EQ(::mkfifo((to / "References" / both.string() / "pipe").c_str(), 0600), 0);
  const UUID one = addReference(root, "one");
  ASSERT_EQ(::mkfifo((root / "References" / one.string() / "pipe").c_str(), 0600), 0);
  fs::create_directories(to / "References" / one.string());
  fs::copy_file(root / "References" / one.string() / "reference.json",
                to / "References" / one.string() / "reference.json");
  writeFile(to / "References" / one.string() / "pipe", "a file");
  const auto outcomes = StandardizationReferenceLibrary::ensureCopies({both, one, kept}, root, to);
  EXPECT_EQ(outcomes.at(both), StandardizationReferenceCopy::alreadyPresent);
  EXPECT_EQ(outcomes.at(one), StandardizationReferenceCopy::keptExisting);
  EXPECT_EQ(outcomes.at(kept), StandardizationReferenceCopy::copied);

  // A reference written where a FIFO or a folder stood puts them aside and lists again.
  for (const UUID& id : {fifo, folder}) {
    StandardizationReference reference;
    reference.id = id;
    reference.name = "written";
    reference.createdAt = reference.updatedAt = Date::fromSecondsSince1970(1'700'000'000);
    ASSERT_TRUE(library.save(reference));
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(library.folder(id))) entries += !entry.path().empty();
    EXPECT_EQ(entries, 2u) << "the special entry is kept beside the new file";
  }
  EXPECT_EQ(namesOf(library.list()), (std::vector<std::string>{"both", "kept", "one", "written", "written"}));
}

}  // namespace
}  // namespace kelmora
