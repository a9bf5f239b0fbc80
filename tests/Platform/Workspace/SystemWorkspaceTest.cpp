// Guards the one way files are shown in the file manager: a file name must reach it only as one encoded
// URI (no quote or comma left to break the list), files are selected and folders shown with the file
// manager's own calls, without a file manager the right folder is opened instead, and reveals asked in
// the background run one after another on the one reveal queue, not on threads of their own.

#include "Platform/Workspace/SystemWorkspace.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace kelmora {
namespace {

using Argv = std::vector<std::string>;

TEST(SystemWorkspaceTest, FileURIsEncodeEveryByteOutsideTheUnreservedSet) {
  EXPECT_EQ(SystemWorkspace::fileURI("/a b/c'%.jpg"), "file:///a%20b/c%27%25.jpg");
  EXPECT_EQ(SystemWorkspace::fileURI("/a b/x,y.jpg"), "file:///a%20b/x%2Cy.jpg");
  EXPECT_EQ(SystemWorkspace::fileURI("/Ab-0._~/\xC3\xA9\"[]"), "file:///Ab-0._~/%C3%A9%22%5B%5D");
}

// The file manager's call as `gdbus` gets it: the method and the list of items, second to last.
Argv fileManagerCall(const std::string& method, const std::string& items) {
  return {"gdbus",
          "call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1." + method,
          items,
          ""};
}

TEST(SystemWorkspaceTest, RevealsSelectFilesOrShowAFolderAndElseOpenTheFolder) {
  struct Case {
    const char* name;
    bool fileManagerAnswers;
    bool folder;
    std::vector<Argv> expected;
  };
  const std::vector<Case> cases{
      {"files selected",
       true,
       false,
       {fileManagerCall("ShowItems", "['file:///p/a%27s.jpg', 'file:///q/b%2Cc.jpg']")}},
      {"files without a file manager",
       false,
       false,
       {fileManagerCall("ShowItems", "['file:///p/a%27s.jpg', 'file:///q/b%2Cc.jpg']"), {"xdg-open", "/p"}}},
      {"folder shown", true, true, {fileManagerCall("ShowFolders", "['file:///p/my%20folder']")}},
      {"folder without a file manager",
       false,
       true,
       {fileManagerCall("ShowFolders", "['file:///p/my%20folder']"), {"xdg-open", "/p/my folder"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Argv> ran;
    const SystemWorkspace::CommandRunner run = [&](const Argv& argv) {
      ran.push_back(argv);
      return argv.front() != "gdbus" || c.fileManagerAnswers;
    };
    const bool shown = c.folder ? SystemWorkspace::revealFolder("/p/my folder", run)
                                : SystemWorkspace::reveal({"/p/a's.jpg", "/q/b,c.jpg"}, run);
    EXPECT_TRUE(shown);
    EXPECT_EQ(ran, c.expected);
  }
  EXPECT_FALSE(SystemWorkspace::reveal({}, [](const Argv&) { return true; }));
}

TEST(SystemWorkspaceTest, BackgroundRevealsRunInOrderOnTheOneRevealQueue) {
  std::mutex lock;
  std::vector<Argv> ran;
  std::vector<bool> onRevealQueue;
  const SystemWorkspace::CommandRunner run = [&](const Argv& argv) {
    std::lock_guard guard(lock);
    ran.push_back(argv);
    onRevealQueue.push_back(SystemWorkspace::revealQueue().isCurrent());
    return true;
  };
  SystemWorkspace::revealInBackground({"/p/a.jpg"}, run);
  SystemWorkspace::revealFolderInBackground("/p/b", run);
  SystemWorkspace::revealInBackground({}, run);  // nothing to show: nothing runs
  SystemWorkspace::revealQueue().sync([] {});
  std::lock_guard guard(lock);
  EXPECT_EQ(ran, (std::vector<Argv>{fileManagerCall("ShowItems", "['file:///p/a.jpg']"),
                                    fileManagerCall("ShowFolders", "['file:///p/b']")}));
  EXPECT_EQ(onRevealQueue, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace kelmora
