// Guards against an about box that does not say which version and which build is running.
#include "Mac/Shell/Views/AboutBox.hpp"

#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "Mac/Foundation/KelmoraBuildInfo.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

// Opens the about box over a shown window, checks that it is modal to that window and that its
// details carry the version, build number and build line of the running build, then saves a
// picture of it.
TEST(AboutBox, ShowsTheVersionBuildNumberAndBuildTime) {
  QWidget window;
  window.resize(500, 400);
  window.show();
  QMessageBox* box = openAboutBox(&window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), "Kelmora");
  // The details may hold non-breaking spaces, which would defeat a search for text written with
  // plain ones.
  const QString details = box->informativeText().replace(QChar(0x00A0), QChar(' '));
  EXPECT_TRUE(details.contains(QString::fromStdString("Version " + KelmoraBuildInfo::marketingVersion() +
                                                      " (" + KelmoraBuildInfo::buildNumber() + ")")))
      << details.toStdString();
  EXPECT_TRUE(details.contains(QString::fromStdString(KelmoraBuildInfo::buildLine())));
  EXPECT_FALSE(details.contains("Unbekannt")) << "the build wrote its time";
  EXPECT_FALSE(box->iconPixmap().isNull());

  std::filesystem::path folder = test::buildDirectory() / "artifacts" / "screenshots";
  // Saving a pixmap does not create missing folders, so the folder is made first.
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(box->grab().save(QString::fromStdString((folder / "about.png").string()), "PNG"));
  box->close();
}

}  // namespace
}  // namespace kelmora
