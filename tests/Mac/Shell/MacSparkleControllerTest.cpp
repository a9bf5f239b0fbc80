// Guards against an update check whose failure reaches the user as an internal case name ("feedMissing")
// or as a bare catalogue key.
#include "Mac/Shell/MacSparkleController.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "Platform/Updater/Updater.hpp"

namespace kelmora {
namespace {

using Failure = UpdateCheckResult::Failure;
using Outcome = UpdateCheckResult::Outcome;

// Each failure runs through the same call and the same three text checks. The case name beside it
// is written out by hand because C++ offers no name for an enum value at run time.
TEST(MacSparkleController, EachFailureIsASentenceOfItsOwn) {
  const std::pair<Failure, const char*> failures[] = {{Failure::feedMissing, "feedMissing"},
                                                      {Failure::feedInsecure, "feedInsecure"},
                                                      {Failure::fetch, "fetch"},
                                                      {Failure::feedInvalid, "feedInvalid"},
                                                      {Failure::none, "none"}};
  std::set<std::string> seen;
  // A capital first, a lowercase letter or closing bracket before the final full stop, and no
  // brace or percent sign between, so an unfilled placeholder fails.
  const std::regex sentence(R"(^[A-Z][^{}%]*[a-z)][.]$)");
  for (const auto& [failure, caseName] : failures) {
    UpdateCheckResult result;
    result.outcome = Outcome::failed;
    result.failure = failure;
    std::string message = MacSparkleController::resultMessage(result);
    EXPECT_TRUE(std::regex_search(message, sentence)) << caseName << ": " << message;
    // The search is case-sensitive and matches inside words, so a text containing "fetched" or
    // "none" fails too.
    EXPECT_EQ(message.find(caseName), std::string::npos) << "the case name shows: " << message;
    EXPECT_EQ(message.find("mac.update"), std::string::npos) << "a bare key shows: " << message;
    seen.insert(message);
  }
  // The set drops duplicates, so two failures sharing one text would leave four entries for five
  // cases.
  EXPECT_EQ(seen.size(), std::size(failures)) << "each failure says what went wrong";

  UpdateCheckResult available{Outcome::updateAvailable, Failure::none, "1.4.0", ""};
  EXPECT_NE(MacSparkleController::resultMessage(available).find("1.4.0"), std::string::npos);
  UpdateCheckResult upToDate{Outcome::upToDate, Failure::none, "1.0.0", ""};
  // A text ending in "1.0.0." would fail here, since a digit may not precede the full stop.
  EXPECT_TRUE(std::regex_search(MacSparkleController::resultMessage(upToDate), sentence));
}

}  // namespace
}  // namespace kelmora
