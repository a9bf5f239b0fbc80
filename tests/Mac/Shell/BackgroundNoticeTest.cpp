// Guards the one sign that the application still runs after its window closed: told once, not at every
// close, and tried again when the notification could not be sent.
#include "Mac/Shell/BackgroundNotice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

TEST(BackgroundNotice, TheFirstCloseTellsHowToQuitOnceAndAFailedSendIsTriedAgain) {
  test::TempDir folder{"background-notice"};
  auto defaults = std::make_shared<Defaults>("app.kelmora", folder / "app.kelmora.json",
                                             Defaults::Options{.autoFlushDelay = std::nullopt});
  std::vector<std::pair<std::string, std::string>> sent;
  bool busAvailable = false;
  BackgroundNotice notice(defaults, [&](const std::string& summary, const std::string& body) {
    if (!busAvailable) return false;
    sent.emplace_back(summary, body);
    return true;
  });

  notice.lastWindowClosed();  // no session bus: nothing shown, nothing remembered
  EXPECT_FALSE(defaults->boolValue(BackgroundNotice::shownKey).value_or(false));
  busAvailable = true;
  notice.lastWindowClosed();
  notice.lastWindowClosed();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "Kelmora keeps receiving");
  EXPECT_NE(sent[0].second.find("Ctrl+Q"), std::string::npos) << sent[0].second;
  EXPECT_NE(sent[0].second.find("Quit"), std::string::npos);

  BackgroundNotice nextStart(defaults, [&](const std::string&, const std::string&) {
    sent.emplace_back("again", "");
    return true;
  });
  nextStart.lastWindowClosed();
  EXPECT_EQ(sent.size(), 1u) << "told once for this user, not at every start";
}

}  // namespace
}  // namespace kelmora
