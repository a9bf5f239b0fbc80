// Guards that the inert diagnostic traces stay inert (nothing kept, nothing found) and that their
// raw values read back only exactly.
#include <gtest/gtest.h>

#include "Shared/Shell/MacPhotoPipelineTrace.hpp"
#include "Shared/Shell/PhotoCallTrace.hpp"

namespace kelmora {
namespace {

TEST(TraceTest, PipelineTraceKeepsNothing) {
  // The id returned here is passed on to event and session, as a real caller would do, so an empty
  // id has to be accepted there too.
  const std::string id = MacPhotoPipelineTrace::begin(UUID::random(), "capture-1", "photo-1", 1234);
  EXPECT_EQ(id, "");
  MacPhotoPipelineTrace::event(
      {.traceID = id, .stage = "commit", .event = MacPhotoPipelineTrace::Event::end});
  // The lookups use the same photo and capture names that begin received, so an entry that had
  // been kept would be found.
  EXPECT_EQ(MacPhotoPipelineTrace::traceIDForPhoto("photo-1"), std::nullopt);
  EXPECT_EQ(MacPhotoPipelineTrace::traceIDForCapture("capture-1"), std::nullopt);
  EXPECT_EQ(MacPhotoPipelineTrace::session(id), nullptr);
  MacPhotoPipelineRawScope::push({"t", "p", "o", "viewer", "fit", "asShot", "draft", "3200"});
  // The push just before must leave no current scope behind.
  EXPECT_EQ(MacPhotoPipelineRawScope::current(), std::nullopt);
}

TEST(TraceTest, CallTraceAnswersPlaceholders) {
  // The two calls differ in every argument, so equal results show that nothing of the input
  // reaches the token.
  EXPECT_EQ(PhotoCallTrace::begin("load", std::nullopt, "p", std::nullopt, true, ""),
            PhotoCallTrace::begin("other", "t", std::nullopt, 7, false, "x"));
  EXPECT_EQ(PhotoCallTrace::begin("load", std::nullopt, std::nullopt, std::nullopt, true, "").spanID, 0u);
  EXPECT_TRUE(PhotoCallTrace::spans("t").empty());
  const PhotoCallTrace::StallSnapshot idle{"unknown", std::nullopt, "-", "unknown", "-", "idle"};
  EXPECT_EQ(PhotoCallTrace::mainThreadStallSnapshot(std::nullopt), idle);
  // No context gives the "idle" placeholder, while an empty context is passed through as it is.
  // Only that one field follows the argument.
  auto empty = idle;
  empty.lastKnownContext = "";
  EXPECT_EQ(PhotoCallTrace::mainThreadStallSnapshot(""), empty);
}

TEST(TraceTest, RawValuesMatchExactly) {
  EXPECT_EQ(MacPhotoPipelineTrace::eventFromRawValue("start"), MacPhotoPipelineTrace::Event::start);
  // A near match in another case must give no value and not fall back to some default event.
  EXPECT_EQ(MacPhotoPipelineTrace::eventFromRawValue("Start"), std::nullopt);
  EXPECT_EQ(MacPhotoPipelineTrace::rawValue(MacPhotoPipelineTrace::Event::mark), "mark");
  EXPECT_EQ(PhotoCallTrace::resultFromRawValue("discarded"), PhotoCallTrace::Result::discarded);
  EXPECT_EQ(PhotoCallTrace::resultFromRawValue("DISCARDED"), std::nullopt);
  // An empty text is refused in the same way as an unknown one.
  EXPECT_EQ(PhotoCallTrace::resultFromRawValue(""), std::nullopt);
  EXPECT_EQ(PhotoCallTrace::rawValue(PhotoCallTrace::Result::skipped), "skipped");
}

}  // namespace
}  // namespace kelmora
