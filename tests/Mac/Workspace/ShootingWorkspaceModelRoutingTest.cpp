// Guards the one-writer rule of the workspace model's published values: each value is held by the part
// that writes it (the model, the selection, the filters, the history or the intake) as a PublishedBy of
// that part, so a write from anywhere else fails to compile; a plain Published member or a writable
// reference to one creeping back into the model, its values or its topics fails here; the ownership
// table below fails to compile when a value is dropped, renamed or moved to another owner, and fails at
// run time when a value is added that it does not list; and a write by name anywhere in the application
// but the window's key paths fails here.

#include "Mac/Workspace/ShootingWorkspaceModel.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Mac/Workspace/ShootingWorkspaceKeyPathWrite.hpp"

namespace kelmora {
namespace {
namespace routing {

namespace fs = std::filesystem;

static_assert(std::is_same_v<ShootingWorkspaceModel, ImageCaptureBackgroundShootingService>);

// True when code outside the owner can change the value in any of the ways a Published can be changed.
template <class V>
concept WritableFromOutside = requires(V& value, std::remove_cvref_t<decltype(value.value())> given) {
  value = given;
}
|| requires(V& value, std::remove_cvref_t<decltype(value.value())> given) {
  value.set(given);
}
|| requires(V& value) {
  value.update([](auto&) {});
}
|| requires(V& value) {
  value.updateInPlace([](auto&) {});
};

static_assert(WritableFromOutside<Published<int>>, "the check sees a plain Published's writes");
static_assert(!WritableFromOutside<PublishedBy<ShootingWorkspaceSelection, int>>);

// Each value by its owner: `Owner` is the only part that can write `member`.
template <class Owner, auto Member>
constexpr bool ownedBy() {
  using Held = std::remove_cvref_t<decltype(std::declval<ImageCaptureBackgroundShootingService&>().*Member)>;
  return std::is_same_v<Held,
                        PublishedBy<Owner, std::remove_cvref_t<decltype(std::declval<Held&>().value())>>>;
}
template <class Owner, auto Member>
constexpr bool topicOwned() {
  using Held = std::remove_cvref_t<decltype(std::declval<Owner&>().*Member)>;
  return std::is_same_v<Held,
                        PublishedBy<Owner, std::remove_cvref_t<decltype(std::declval<Held&>().value())>>>;
}

#define KELMORA_MODEL_VALUE(name)                                                                     \
  static_assert(                                                                                      \
      ownedBy<ImageCaptureBackgroundShootingService, &ImageCaptureBackgroundShootingService::name>(), \
      #name " is the model's");
#define KELMORA_TOPIC_VALUE(topic, name) \
  static_assert(topicOwned<topic, &topic::name>(), #name " is written by " #topic " alone");
// The values and their owners, as the headers declare them (ValuesAreListedHere holds the list whole).
#define KELMORA_OWNED_VALUES(MODEL, TOPIC)                  \
  MODEL(session)                                            \
  MODEL(availability)                                       \
  MODEL(sourceRelayConnected)                               \
  MODEL(diagnosticFileCount)                                \
  MODEL(receivedCount)                                      \
  MODEL(transferringCount)                                  \
  MODEL(errorCount)                                         \
  MODEL(sessionTotal)                                       \
  MODEL(sessionQueued)                                      \
  MODEL(sessionRemaining)                                   \
  MODEL(comparisonExcludedVideos)                           \
  MODEL(liveGroupBrowse)                                    \
  MODEL(liveGroupBrowseEnabled)                             \
  MODEL(attributeBrowse)                                    \
  MODEL(liveAttributeCatalog)                               \
  MODEL(destinationLabel)                                   \
  MODEL(cameraStatusTitle)                                  \
  MODEL(workspaceSuppressed)                                \
  MODEL(advanceAfterRating)                                 \
  TOPIC(ShootingWorkspaceSelection, filmstrip)              \
  TOPIC(ShootingWorkspaceSelection, filmstripItems)         \
  TOPIC(ShootingWorkspaceSelection, selectedPhotoID)        \
  TOPIC(ShootingWorkspaceSelection, selectedPhotoIDs)       \
  TOPIC(ShootingWorkspaceSelection, followLatest)           \
  TOPIC(ShootingWorkspaceFilters, reviewFilter)             \
  TOPIC(ShootingWorkspaceFilters, selectionFilter)          \
  TOPIC(ShootingWorkspaceFilters, liveSelections)           \
  TOPIC(ShootingWorkspaceFilters, liveSelectionCursors)     \
  TOPIC(ShootingWorkspaceFilters, liveSelectionComparisons) \
  TOPIC(ShootingWorkspaceFilters, filmstripSort)            \
  TOPIC(ShootingWorkspaceFilters, filmstripGroupingModes)   \
  TOPIC(ShootingWorkspaceHistory, reviewingLiveSessionID)   \
  TOPIC(ShootingWorkspaceHistory, liveReviewTitle)          \
  TOPIC(ShootingWorkspaceHistory, photoCrops)               \
  TOPIC(ShootingWorkspaceHistory, referenceCatalog)         \
  TOPIC(ShootingWorkspaceHistory, selectedReferenceIDs)     \
  TOPIC(ShootingWorkspaceHistory, activeReferenceID)        \
  TOPIC(ShootingWorkspaceIntake, latestReceivedPhotoID)     \
  TOPIC(ShootingWorkspaceIntake, latestPreviewURL)          \
  TOPIC(ShootingWorkspaceIntake, liveOriginalCount)
KELMORA_OWNED_VALUES(KELMORA_MODEL_VALUE, KELMORA_TOPIC_VALUE)

std::string readSource(const fs::path& relative) {
  const char* root = std::getenv("KELMORA_SOURCE_DIR");
  std::ifstream in(fs::path(root ? root : ".") / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text with its line comments removed, so a name only mentioned in a comment is not a declaration.
std::string withoutComments(const std::string& text) {
  return std::regex_replace(text, std::regex("//[^\n]*"), "");
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
       ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

// The model, the part that holds its own values, and its topics.
const std::vector<fs::path> kHeaders = {"Mac/Workspace/ImageCaptureBackgroundShootingService.hpp",
                                        "Mac/Workspace/ShootingWorkspaceModelValues.hpp",
                                        "Mac/Workspace/ShootingWorkspaceSelection.hpp",
                                        "Mac/Workspace/ShootingWorkspaceFilters.hpp",
                                        "Mac/Workspace/ShootingWorkspaceHistory.hpp",
                                        "Mac/Workspace/ShootingWorkspaceIntake.hpp",
                                        "Mac/Workspace/ShootingWorkspaceMarks.hpp",
                                        "Mac/Workspace/ShootingWorkspaceOrder.hpp"};

TEST(ShootingWorkspaceModelRoutingTest, NoPartHoldsAPublishedValueAnyoneMayWrite) {
  for (const auto& header : kHeaders) {
    const std::string text = withoutComments(readSource(header));
    ASSERT_FALSE(text.empty()) << header;
    EXPECT_EQ(matches(text, std::regex(R"((?:^|\n)\s+Published<[^\n;]*>\s+(\w+)\s*[{;])")),
              std::set<std::string>{})
        << header << " holds a plain Published, which every caller can set";
    EXPECT_EQ(matches(text, std::regex(R"((?:^|\n)\s+Published<[^\n;]*>&\s+(\w+)\s*[{;])")),
              std::set<std::string>{})
        << header << " holds a writable reference to a published value";
  }
}

TEST(ShootingWorkspaceModelRoutingTest, ValuesAreListedHere) {
  std::set<std::string> declared;
  for (const auto& header : kHeaders) {
    const std::string text = withoutComments(readSource(header));
    declared.merge(matches(text, std::regex(R"(\bPublishedBy<\w+,[^;{]*>\s+(\w+)\{)")));
    declared.merge(matches(text, std::regex(R"((?:^|\n)\s+Value<[^;{]*>\s+(\w+)\{)")));
  }
  std::set<std::string> listed;
#define KELMORA_LIST_MODEL(name) listed.insert(#name);
#define KELMORA_LIST_TOPIC(topic, name) listed.insert(#name);
  KELMORA_OWNED_VALUES(KELMORA_LIST_MODEL, KELMORA_LIST_TOPIC)
#undef KELMORA_LIST_MODEL
#undef KELMORA_LIST_TOPIC
  EXPECT_EQ(declared, listed) << "a value added to the model or a topic is listed with its owner above";
}

// The write by name is the key paths' alone: code that holds the model (a test included) cannot reach it.
template <class Value, class T>
concept WritableByName = requires(Value& value, T given) {
  ShootingWorkspaceKeyPathWrite::assign(value, given);
};
using ModelRef = ImageCaptureBackgroundShootingService&;
static_assert(!WritableByName<std::remove_reference_t<decltype(std::declval<ModelRef>().session)>,
                              std::optional<ShootingSessionWire>>);
static_assert(!WritableByName<
              std::remove_reference_t<decltype(std::declval<ModelRef>().selection().followLatest)>, bool>);

TEST(ShootingWorkspaceModelRoutingTest, OnlyTheKeyPathsWriteAValueByName) {
  const char* root = std::getenv("KELMORA_SOURCE_DIR");
  const fs::path base = root ? root : ".";
  std::set<std::string> writers;
  for (const auto& folder : {"Mac", "bench"}) {
    for (const auto& entry : fs::recursive_directory_iterator(base / folder)) {
      const auto extension = entry.path().extension();
      if (extension != ".cpp" && extension != ".hpp") continue;
      const auto relative = fs::relative(entry.path(), base);
      const std::string source = withoutComments(readSource(relative));
      if (source.find("ShootingWorkspaceKeyPathWrite::") != std::string::npos) {
        writers.insert(relative.generic_string());
      }
    }
  }
  EXPECT_EQ(writers, std::set<std::string>{"Mac/Workspace/ShootingWorkspaceAssemblyKeyPaths.hpp"})
      << "a value is written by asking its owner by name; only the window's key paths write one by name";
}

TEST(ShootingWorkspaceModelRoutingTest, TheFilmstripsViewOfTheModelHandsOutNoWritableValue) {
  const std::string view = withoutComments(readSource("Mac/Filmstrip/ShootingFilmstripModelView.hpp"));
  EXPECT_TRUE(matches(view, std::regex(R"((?:^|\n)\s+Published<[^\n]*>&\s+(\w+);)")).empty());
  EXPECT_FALSE(std::regex_search(view, std::regex(R"(virtual\s+Published<)")))
      << "a value of the model is read const and changed by asking";
}

#undef KELMORA_MODEL_VALUE
#undef KELMORA_TOPIC_VALUE
#undef KELMORA_OWNED_VALUES

}  // namespace routing
}  // namespace
}  // namespace kelmora
