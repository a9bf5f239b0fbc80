// Guards the application list against offering entries that cannot be started or are hidden, listing
// one application twice, or letting a system entry win over the user's own of the same ID.
#include "Platform/Workspace/DesktopApplications.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Support/Paths/ScopedEnv.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of its statement, so the entry is completely on
// disk before the list is read.
void entry(const fs::path& file, const std::string& body) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << body;
}

TEST(DesktopApplications, ListsShownApplicationsOncePerIDUserFolderFirst) {
  test::XdgSandbox sandbox;
  const fs::path user = sandbox.dataHome() / "applications";
  const fs::path system = sandbox.root() / "system" / "applications";
  // Replaces the system folders for the length of the test, so the applications of the machine it
  // runs on cannot enter the list. The variable names the parent; "applications" is looked up
  // below it.
  test::ScopedEnv dirs("XDG_DATA_DIRS", (sandbox.root() / "system").string());

  entry(user / "viewer.desktop", "[Desktop Entry]\nType=Application\nName=My Viewer\nExec=viewer %F\n");
  entry(system / "viewer.desktop", "[Desktop Entry]\nType=Application\nName=System Viewer\nExec=viewer %F\n");
  // The subfolder becomes part of the ID: org/example-Editor.desktop turns into
  // org-example-Editor.desktop. The Name in the action group must not overwrite the one in the
  // main group.
  entry(system / "org" / "example-Editor.desktop",
        "# comment\n[Desktop Entry]\nName=Editor\nType=Application\nExec=editor "
        "%f\nMimeType=image/jpeg;image/png;\n"
        "[Desktop Action New]\nName=Ignored\n");
  entry(system / "hidden.desktop",
        "[Desktop Entry]\nType=Application\nName=Hidden\nExec=h\nNoDisplay=true\n");
  entry(system / "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
  entry(system / "noexec.desktop", "[Desktop Entry]\nType=Application\nName=No Exec\n");
  // The user's hidden entry must also suppress the system's entry of the same ID, which on its own
  // would be listed.
  entry(user / "masked.desktop", "[Desktop Entry]\nType=Application\nName=Masked\nExec=m\nHidden=true\n");
  entry(system / "masked.desktop", "[Desktop Entry]\nType=Application\nName=Masked\nExec=m\n");

  const auto apps = DesktopApplications::installed();
  // Eight files leave two applications: one of the two viewers is shadowed and five entries are
  // not offered. Editor comes before My Viewer although it lies in the system folder, so the
  // folders' precedence does not decide the order of the list.
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].name, "Editor");
  EXPECT_EQ(apps[0].desktopID, "org-example-Editor.desktop");
  EXPECT_EQ(apps[0].mimeTypes, (std::vector<std::string>{"image/jpeg", "image/png"}));
  EXPECT_EQ(apps[1].name, "My Viewer");
  EXPECT_EQ(apps[1].desktopFile, user / "viewer.desktop");

  EXPECT_EQ(DesktopApplications::find("viewer.desktop"), user / "viewer.desktop");
  EXPECT_EQ(DesktopApplications::find("org-example-Editor.desktop"),
            system / "org" / "example-Editor.desktop");
  // An ID is not a path: one that climbs out of the applications folder finds nothing.
  EXPECT_FALSE(DesktopApplications::find("../viewer.desktop"));
  EXPECT_FALSE(DesktopApplications::find("absent.desktop"));
}

}  // namespace
}  // namespace kelmora
