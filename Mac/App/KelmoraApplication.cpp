#include "Mac/App/KelmoraApplication.hpp"

#include "Mac/App/MainQueuePump.hpp"
#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"

#include <QApplication>
#include <QMainWindow>

namespace kelmora {

std::unique_ptr<QMainWindow> makeMainWindow() {
  auto window = std::make_unique<QMainWindow>();
  window->setWindowTitle("Kelmora");
  window->resize(1200, 800);
  return window;
}

int runApplication(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kelmora");
  QApplication::setOrganizationDomain("kelmora.app");
  MainQueuePump mainQueuePump;
  // The conversion engine reaches WebP only through this bridge; without it WebP jobs report it unavailable.
  ImageConvertWebPEncoder::installBridge();

  auto window = makeMainWindow();
  window->show();
  return app.exec();
}

}  // namespace kelmora
