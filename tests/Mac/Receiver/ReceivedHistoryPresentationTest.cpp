// Guards against a Live Photo counted twice (or halves from other devices or folders folded together),
// files grouped under the wrong folder or day, and the wrong kind or breadcrumb for a received file.
#include "Mac/Receiver/ReceivedHistoryPresentation.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "Mac/Folders/MacDisplayBreadcrumb.hpp"
#include "Mac/Foundation/L.hpp"
#include "tests/Support/Paths/ScopedEnv.hpp"

namespace kelmora {
namespace {

using namespace ReceivedHistoryPresentation;

// 2026-12-15 12:00:00 in Berlin (11:00 UTC).
const Date kNoon = Date::fromSecondsSince1970(1'797'332'400);

// A larger minutesBeforeNoon means an older record. With an empty folder finalPath stays empty as
// well, which stands for a file whose place is not known. name is copied, not moved, because the
// path is built from it on the next line.
ReceivedTransferRecord record(std::string name, std::string folder, double minutesBeforeNoon,
                              std::optional<std::string> pair = std::nullopt,
                              std::optional<MediaKind> kind = std::nullopt, std::string device = "phone-a") {
  ReceivedTransferRecord r;
  r.deviceID = std::move(device);
  r.filename = name;
  r.finalPath = folder.empty() ? "" : folder + "/" + name;
  r.receivedAt = kNoon.addingSeconds(-60 * minutesBeforeNoon);
  r.livePhotoPairID = std::move(pair);
  r.kind = kind;
  return r;
}

std::vector<std::string> names(const std::vector<ReceivedTransferRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.filename);
  return out;
}

// Sets the time zone for one test. The member tz is initialised before the constructor body runs,
// so tzset() there already reads the Berlin value.
struct Berlin {
  test::ScopedEnv tz{"TZ", "Europe/Berlin"};
  Berlin() { tzset(); }
  ~Berlin() { tzset(); }
};

// Two records fold into one item only if device, folder and pair id all agree. The still then
// stands for the pair, and the items come out newest first.
TEST(ReceivedHistoryPresentation, LogicalItemsFoldLivePhotoHalvesOnlyWithinOneDeviceAndFolder) {
  struct Case {
    const char* what;
    std::vector<ReceivedTransferRecord> records;
    std::vector<std::string> expected;
  };
  // With more halves than pairs, one still takes one video and the rest stay single items. Among
  // a, b and c, the video c.mov joins b.heic, the still next to it in time, and a.heic is left
  // over. Among s, v1, v2 and v3, the still takes v1.mov, so three items remain. A pair id of
  // spaces counts as none; otherwise x.heic and y.mov would fold.
  const std::vector<Case> cases = {
      {"still and video of one pair",
       {record("IMG_1.HEIC", "/p/A", 2, "L1"), record("IMG_1.MOV", "/p/A", 1, "L1")},
       {"IMG_1.HEIC"}},
      {"two folders",
       {record("IMG_1.HEIC", "/p/A", 2, "L1"), record("IMG_1.MOV", "/p/B", 1, "L1")},
       {"IMG_1.MOV", "IMG_1.HEIC"}},
      {"two devices",
       {record("IMG_1.HEIC", "/p/A", 2, "L1"), record("IMG_1.MOV", "/p/A", 1, "L1", std::nullopt, "phone-b")},
       {"IMG_1.MOV", "IMG_1.HEIC"}},
      {"blank pair id is a single",
       {record("x.heic", "/p/A", 2, "  "), record("y.mov", "/p/A", 1, "  ")},
       {"y.mov", "x.heic"}},
      {"two stills one video",
       {record("a.heic", "/p/A", 3, "L"), record("b.heic", "/p/A", 2, "L"), record("c.mov", "/p/A", 1, "L")},
       {"b.heic", "a.heic"}},
      {"one still three videos",
       {record("s.heic", "/p/A", 4, "L"), record("v1.mov", "/p/A", 3, "L"), record("v2.mov", "/p/A", 2, "L"),
        record("v3.mov", "/p/A", 1, "L")},
       {"v3.mov", "v2.mov", "s.heic"}},
      {"kind beats extension",
       {record("x.heic", "/p/A", 2, "L", MediaKind::livePhoto), record("x.MP4", "/p/A", 1, "L")},
       {"x.heic"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(logicalItems(c.records)), c.expected) << c.what;
    // The count has to agree with the list, since both answer the same question. The false
    // argument counts records of all days, not only those of kNoon's day.
    EXPECT_EQ(logicalMediaCount({{"phone-a", c.records}}, std::nullopt, false, kNoon),
              static_cast<std::int64_t>(c.expected.size()))
        << c.what;
  }
}

// The day limit is local midnight, so the zone must be fixed first. The record of 721 minutes
// before noon is 23:59 on the 14th in Berlin, but in a zone two hours further east it would be
// 01:59 on the 15th and count as today.
TEST(ReceivedHistoryPresentation, TodaysGroupsAreByFolderNewestFirstAndLeaveYesterdayOut) {
  Berlin berlin;
  std::vector<ReceivedTransferRecord> history = {
      record("late.jpg", "/p/B", 1),
      record("IMG_2.HEIC", "/p/A", 5, "L2"),
      record("IMG_2.MOV", "/p/A", 4, "L2"),
      record("x.jpg", "", 6),
      record("ref.jpg", "/.file/id=1", 7),
      record("yesterday.jpg", "/p/A", 12 * 60 + 1),  // 23:59 yesterday, local time
  };
  // Groups are ordered by their newest record: /p/B at 1 minute before noon, /p/A at 4, then the
  // group without a folder at 6.
  auto groups = todayDestinationGroups(history, kNoon);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].id, "/p/B");
  EXPECT_EQ(groups[0].displayName, "B");
  EXPECT_EQ(groups[1].id, "/p/A");
  // Only the folded pair is left in /p/A, because yesterday.jpg lies in the same folder but on the
  // day before.
  EXPECT_EQ(names(groups[1].items), (std::vector<std::string>{"IMG_2.HEIC"}));
  // An empty path and a /.file/id= path both give no folder, so x.jpg and ref.jpg share one group
  // under a fixed id.
  EXPECT_EQ(groups[2].id, "unknown");
  EXPECT_EQ(groups[2].folderPath, std::nullopt);
  EXPECT_EQ(groups[2].displayName, "");
  EXPECT_EQ(groups[2].items.size(), 2u);

  ReceivedTransferHistory all = {{"phone-a", history},
                                 {"phone-b", {record("b.jpg", "/p/C", 0, {}, {}, "phone-b")}}};
  // phone-a has five items, as the two IMG_2 halves count once, and phone-b has one. Limiting the
  // count to today drops yesterday.jpg and gives 5, and naming a device counts that device alone.
  EXPECT_EQ(logicalMediaCount(all, std::nullopt, false, kNoon), 6);
  EXPECT_EQ(logicalMediaCount(all, std::nullopt, true, kNoon), 5);
  EXPECT_EQ(logicalMediaCount(all, std::string("phone-b"), true, kNoon), 1);
  EXPECT_EQ(logicalMediaCount({}, std::nullopt, false, kNoon), 0);

  // Equal newest times keep the order in which the groups were first met.
  auto tied = destinationGroups({record("1.jpg", "/p/X", 1), record("2.jpg", "/p/Y", 1)});
  ASSERT_EQ(tied.size(), 2u);
  EXPECT_EQ(tied[0].id, "/p/X");
}

TEST(ReceivedHistoryPresentation, DisplayKindAndBreadcrumb) {
  struct Case {
    ReceivedTransferRecord r;
    MediaKind kind;
  };
  // A stored kind wins over the extension, as the last case shows. Without one, a pair id makes
  // the file a Live Photo, even the blank id that logicalItems ignores, and after that the
  // extension decides, in capitals too.
  for (const Case& c : {Case{record("scan.pdf", "/p", 0), MediaKind::other},
                        Case{record("clip.m4v", "/p", 0), MediaKind::video},
                        Case{record("frame.DNG", "/p", 0), MediaKind::photo},
                        Case{record("x.heic", "/p", 0, "  "), MediaKind::livePhoto},
                        Case{record("x.heic", "/p", 0, {}, MediaKind::video), MediaKind::video}}) {
    EXPECT_EQ(displayKind(c.r), c.kind) << c.r.filename;
  }
  // The folder's display chain: the computer's name first, never a path.
  const std::string crumb = historicalDestinationBreadcrumb(record("a.jpg", "/home/u/Pictures", 0));
  EXPECT_EQ(crumb, MacDisplayBreadcrumb::make("/home/u/Pictures"));
  // Only the end is compared with fixed text, because the chain starts with the computer's name,
  // which differs from one machine to the next.
  EXPECT_TRUE(crumb.ends_with(" \u203a home \u203a u \u203a Pictures")) << crumb;
  EXPECT_EQ(historicalDestinationBreadcrumb(record("a.jpg", "", 0)),
            L::text("mac.receive.unknown_destination"));
  // A /.file/ path carries an id in place of folder names, so it gets the same text as an empty
  // path instead of a chain that means nothing to the user.
  EXPECT_EQ(historicalDestinationBreadcrumb(record("a.jpg", "/.file/id=7", 0)),
            L::text("mac.receive.unknown_destination"));
}

}  // namespace
}  // namespace kelmora
