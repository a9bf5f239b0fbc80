// Guards the one way files are shown in the file manager: a file name must reach it only as one encoded
// URI (no quote or comma left to break the list), files are selected and folders shown with the file
// manager's own calls, and without a file manager the right folder is opened instead.

#include "Platform/Workspace/SystemWorkspace.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelmora
