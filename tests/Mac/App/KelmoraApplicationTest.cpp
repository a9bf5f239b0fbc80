// Guards against the application starting without its titled main window.
#include "Mac/App/KelmoraApplication.hpp"

#include <QMainWindow>

#include <gtest/gtest.h>

TEST(KelmoraApplication, MainWindowCarriesTheProductTitle) {
  auto window = kelmora::makeMainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle().toStdString(), "Kelmora");
}
