// Guards the choice of which camera files a USB session downloads: a capture taken just before the
// start must not be lost to the baseline, an old file must not be fetched, and a photo the companion shot
// itself or that already arrived must never be fetched again; files without metadata wait, never fail.
#include "Mac/CameraTransfer/CameraCatalogRules.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace CameraCatalogRules;
using Outcome = ClassifyDecision::Outcome;
using State = USBTransferState;
using std::nullopt;

// A fixed whole-second start, so the offsets in the cases are exact and no result depends on the
// clock of the machine running the tests.
const Date kStart = Date::fromSecondsSince1970(1'700'000'000);

// The checks apply in order. An empty key is skipped even when the session flag is set, a session
// name is then a candidate whatever its date, and only after that does the date count. The limit
// is inclusive: start minus 2 s is still a candidate, start minus 3 s is baseline, and a file
// without a date is baseline.
TEST(CameraCatalogRules, TheBaselinePassKeepsFilesFromTwoSecondsBeforeTheStart) {
  const struct {
    const char* name;
    std::string_view key;
    bool inSession;
    std::optional<Date> created;
    BaselineVerdict expected;
  } cases[] = {
      {"1 s before", "a.jpg", false, kStart.addingSeconds(-1), BaselineVerdict::candidate},
      {"exactly 2 s before", "a.jpg", false, kStart.addingSeconds(-2), BaselineVerdict::candidate},
      {"3 s before", "a.jpg", false, kStart.addingSeconds(-3), BaselineVerdict::baseline},
      {"after", "a.jpg", false, kStart.addingSeconds(60), BaselineVerdict::candidate},
      {"undated", "a.jpg", false, nullopt, BaselineVerdict::baseline},
      {"restored session name, old", "a.jpg", true, kStart.addingSeconds(-3600), BaselineVerdict::candidate},
      {"restored session name, undated", "a.jpg", true, nullopt, BaselineVerdict::candidate},
      {"no name", "", true, kStart, BaselineVerdict::skipped},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(baselineVerdict(c.key, c.inSession, c.created, kStart), c.expected) << c.name;
  }
}

// The two flags of the verdict are not opposites. The first is set for an empty key and for a name
// found in the baseline, the jobs or the session; the second marks a file still to be handled. A
// session name without a job sets both, because after a restart the name is back but its job is
// not.
TEST(CameraCatalogRules, AReconcileCountsKnownAndNewFiles) {
  const struct {
    std::string_view key;
    bool inBaseline, hasJob, inSession;
    ReconcileVerdict expected;
  } cases[] = {
      {"", false, false, false, {true, false}},  {"a", true, false, false, {true, false}},
      {"a", false, false, false, {false, true}}, {"a", false, true, false, {true, false}},
      {"a", false, true, true, {true, false}},   {"a", false, false, true, {true, true}},  // after a restart
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reconcileVerdict(c.key, c.inBaseline, c.hasJob, c.inSession), c.expected)
        << c.key << c.inBaseline << c.hasJob << c.inSession;
  }
}

TEST(CameraCatalogRules, TypesAndRetryDelays) {
  const struct {
    // The second string holds either a uniform type identifier or a MIME type, and both forms must
    // be understood.
    std::optional<std::string> name, uti;
    bool supported;
  } cases[] = {
      {"IMG_1.HEIC", nullopt, true},
      {"IMG_1.jpeg", nullopt, true},
      {"IMG_1.DNG", nullopt, true},
      {"CLIP.MOV", nullopt, true},
      {"CLIP.m4v", nullopt, true},
      {"notes.txt", nullopt, false},
      {"IMG_1", nullopt, false},
      {"clip.xyz", "com.apple.quicktime-movie", true},
      {nullopt, "image/jpeg", true},
      {"a.txt", "text/plain", false},
      // A phone over PTP may give HEIC no MIME type of its own: the extension decides.
      {"IMG_2.HEIC", "application/octet-stream", true},
  };
  // Either the extension or the type is enough: clip.xyz passes by its type, IMG_2.HEIC by its
  // extension although its type is generic, and a.txt by neither.
  for (const auto& c : cases) {
    // Size 1 and a valid date are the same for every case, so only the name and the type vary.
    EXPECT_EQ(isSupportedType({c.name, 1, c.uti, kStart}), c.supported) << c.name.value_or("-");
  }
  // The wait doubles with each attempt, 0.5 + 1 + 2 = 3.5 s in total; the fourth attempt gets no
  // delay, which ends the retries.
  EXPECT_EQ(metadataRetryDelay(1), 0.5);
  EXPECT_EQ(metadataRetryDelay(2), 1.0);
  EXPECT_EQ(metadataRetryDelay(3), 2.0);
  EXPECT_EQ(metadataRetryDelay(4), nullopt);
}

// One line per rule of the classification; each case starts from a fresh session capture.
struct ClassifyCase {
  const char* name;
  // Alters a fresh capture() in place, so a case states only what differs from a file that would
  // be queued.
  std::function<void(ClassifyInput&)> change;
  Outcome outcome;
  std::optional<std::string_view> reason;
  // These flags are filled by position, so a case ending in "false, true" expects a recount and no
  // baseline entry.
  bool addToBaseline = false;
  bool recount = false;
  bool resetFromFailed = false;
};

// Has a name, a size, a supported type and a date 5 s after the start, so no rule stops it. State,
// flags and callbacks keep their defaults.
ClassifyInput capture() {
  ClassifyInput in;
  in.source = Source::reconcile;
  in.sessionState = ShootingSessionState::active;
  in.sessionStartedAt = kStart;
  in.file = {"IMG_0042.HEIC", 2'048'000, "public.heic-image", kStart.addingSeconds(5)};
  return in;
}

// The numbers between the cases give the order of the rules. Moving a rule changes the answer for
// files that match two of them, such as an old file whose name the session already received.
TEST(CameraCatalogRules, ClassificationFollowsTheFirstRuleThatMatches) {
  // Wraps a fixed answer as a callable, since ownership, received names and the ledger are asked
  // through functions. The answer is captured by value, so the callable stays valid after the
  // case's own lambda returns.
  auto says = [](bool answer) { return [answer] { return answer; }; };
  const ClassifyCase cases[] = {
      {"a fresh capture is queued", [](auto&) {}, Outcome::queued, nullopt, false, true},
      // 1
      {"queued, from a reconcile", [](auto& in) { in.state = State::queued; }, Outcome::unchanged, nullopt},
      {"queued, from an addition",
       [](auto& in) {
         // A file already in progress stays unchanged from any of the tested sources, but only a
         // reported addition carries a reason.
         in.state = State::downloading;
         in.source = Source::didAddItems;
       },
       Outcome::unchanged, "queueDuplicate"},
      {"committed, from the catalog",
       [](auto& in) {
         in.state = State::committed;
         in.source = Source::catalog;
       },
       Outcome::unchanged, nullopt},
      // 2
      {"failed for its type stays failed", [](auto& in) { in.state = State::failed; }, Outcome::unchanged,
       nullopt},
      {"failed for missing metadata, now sized, goes on",
       [](auto& in) {
         in.state = State::failed;
         // The flag separates a failure for missing metadata, which may recover, from one for the
         // type, which is final. With a size now present the file leaves the failed state and
         // passes through the later rules to the queue; with size 0 it stays failed.
         in.missingMetadataFlag = true;
       },
       Outcome::queued, nullopt, false, true, true},
      {"failed, flagged, still no size",
       [](auto& in) {
         in.state = State::failed;
         in.missingMetadataFlag = true;
         in.file.size = 0;
       },
       Outcome::unchanged, nullopt},
      // 3
      {"session ending", [](auto& in) { in.sessionState = ShootingSessionState::ending; }, Outcome::unchanged,
       nullopt},
      {"session starting", [](auto& in) { in.sessionState = ShootingSessionState::starting; },
       Outcome::queued, nullopt, false, true},
      // 4
      {"no size", [](auto& in) { in.file.size = 0; }, Outcome::missingMetadata, "missingMetadata"},
      {"no name", [](auto& in) { in.file.name = nullopt; }, Outcome::missingMetadata, "missingMetadata"},
      {"no size, line already written",
       [](auto& in) {
         // A negative size counts as missing, just like 0. The flag leaves the outcome as it is
         // but drops the reason, so the line is not written a second time.
         in.file.size = -1;
         in.missingMetadataFlag = true;
       },
       Outcome::missingMetadata, nullopt},
      // 5
      {"a text file",
       [](auto& in) {
         in.file.name = "notes.txt";
         in.file.uti = "public.plain-text";
       },
       Outcome::unsupported, "unsupportedType", false, true},
      // 6
      {"the companion's own camera shot it", [&](auto& in) { in.cameraOwned = says(true); },
       Outcome::committed, "kelmoraCameraCapture", true},
      {"the session received that name, whatever its date",
       [&](auto& in) {
         in.sessionReceivedName = says(true);
         // By its date alone this file would be baseline under rule 9; the received name is
         // checked first and makes it committed.
         in.file.creationDate = kStart.addingSeconds(-3600);
       },
       Outcome::committed, "sessionFilenameAlreadyReceived", true},
      // 7
      {"in the baseline", [](auto& in) { in.inBaseline = true; }, Outcome::unchanged, nullopt},
      // 8
      {"undated in the baseline pass",
       [](auto& in) {
         // The source decides for an undated file: the baseline pass files it as baseline, while a
         // reconcile reports missing metadata. A restored session name overrides both the missing
         // date here and an old date under rule 9.
         in.file.creationDate = nullopt;
         in.source = Source::catalog;
       },
       Outcome::baseline, nullopt, true},
      {"undated in a reconcile", [](auto& in) { in.file.creationDate = nullopt; }, Outcome::missingMetadata,
       "missingMetadata"},
      {"undated, a restored session name",
       [](auto& in) {
         in.file.creationDate = nullopt;
         in.inSessionFilenames = true;
       },
       Outcome::queued, nullopt, false, true},
      // 9
      {"1 s before the start", [](auto& in) { in.file.creationDate = kStart.addingSeconds(-1); },
       Outcome::queued, nullopt, false, true},
      {"3 s before the start", [](auto& in) { in.file.creationDate = kStart.addingSeconds(-3); },
       Outcome::baseline, nullopt, true},
      {"3 s before, reported as added",
       [](auto& in) {
         // The limit is the same 2 s as in baselineVerdict. The outcome does not depend on the
         // source, only the reason does.
         in.file.creationDate = kStart.addingSeconds(-3);
         in.source = Source::didAddItems;
       },
       Outcome::baseline, "beforeSessionStart", true},
      {"old but a restored session name",
       [](auto& in) {
         in.file.creationDate = kStart.addingSeconds(-3600);
         in.inSessionFilenames = true;
       },
       Outcome::queued, nullopt, false, true},
      // 10
      {"received over the network already", [&](auto& in) { in.ledgerReceived = says(true); },
       Outcome::committed, "alreadyReceived", false, true},
  };
  for (const auto& c : cases) {
    auto in = capture();
    c.change(in);
    ClassifyDecision expected;
    expected.outcome = c.outcome;
    expected.skippedReason = c.reason;
    expected.addToBaseline = c.addToBaseline;
    expected.recount = c.recount;
    expected.resetFromFailed = c.resetFromFailed;
    // The whole decision is compared, so a wrong flag or reason fails the case even when the
    // outcome is right.
    const auto got = classify(in);
    EXPECT_EQ(got, expected) << c.name << ": outcome " << static_cast<int>(got.outcome) << " reason "
                             << got.skippedReason.value_or("-");
  }
}

// The baseline rule comes before the ledger rule, so the first call must not reach the callback.
// Once the baseline flag is cleared, the same input asks exactly once and is committed.
TEST(CameraCatalogRules, TheLedgerIsAskedOnlyWhenNoEarlierRuleDecides) {
  int asked = 0;
  auto in = capture();
  in.inBaseline = true;
  in.ledgerReceived = [&] {
    ++asked;
    return true;
  };
  EXPECT_EQ(classify(in).outcome, Outcome::unchanged);
  EXPECT_EQ(asked, 0);
  in.inBaseline = false;
  EXPECT_EQ(classify(in).outcome, Outcome::committed);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace kelmora
