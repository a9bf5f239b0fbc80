// Guards against Live Photo halves paired wrongly on import: a still joined to the wrong video when an
// identifier is shared by more than two files, a pair split or placed out of order, identifiers
// compared loosely, or a repeated file imported twice.
#include "Shared/Transfer/ShootingImportPairing.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using Kind = ShootingMediaType;

ShootingImportCandidate still(const std::string& id, std::optional<std::string> key = std::nullopt) {
  return {id, id + ".jpg", std::move(key), Kind::photo};
}
ShootingImportCandidate video(const std::string& id, std::optional<std::string> key = std::nullopt) {
  return {id, id + ".mov", std::move(key), Kind::video};
}

// Each group written as its members' ids joined by "+" and its type.
std::vector<std::string> shape(const std::vector<ShootingImportGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& group : groups) {
    std::string text;
    for (const auto& member : group.members) text += (text.empty() ? "" : "+") + member.id;
    text += group.mediaType == Kind::livePhoto ? " live"
            : group.mediaType == Kind::video   ? " video"
                                               : " photo";
    out.push_back(text);
  }
  return out;
}

TEST(ShootingImportPairing, PairsExactlyOneStillWithExactlyOneVideoPerTrimmedIdentifier) {
  struct Case {
    const char* what;
    std::vector<ShootingImportCandidate> in;
    std::vector<std::string> groups;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"video first: the pair stands at the video, still first",
       {still("a"), video("v", "K"), still("s", "K")},
       {"a photo", "s+v live"}},
      {"two stills share the key: nothing pairs",
       {still("s1", "K"), video("v", "K"), still("s2", "K")},
       {"s1 photo", "v video", "s2 photo"}},
      {"blanks are trimmed", {still("s", " K\n"), video("v", "K")}, {"s+v live"}},
      {"letter case counts", {still("s", "k"), video("v", "K")}, {"s photo", "v video"}},
      {"an identifier of blanks is none", {still("s", "  "), video("v", "  ")}, {"s photo", "v video"}},
      {"no identifier", {still("s"), video("v")}, {"s photo", "v video"}},
      {"a repeated id is left out", {still("s"), still("s"), video("v")}, {"s photo", "v video"}},
      {"two pairs interleaved",
       {still("s1", "A"), still("s2", "B"), video("v2", "B"), video("v1", "A")},
       {"s1+v1 live", "s2+v2 live"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(ShootingImportPairing::groups(c.in)), c.groups) << c.what;
}

}  // namespace
}  // namespace kelmora
