#include "Mac/Shell/Views/ApplicationIcon.hpp"

#include <QApplication>

#include <array>

#include "Mac/Shell/Views/ShellWidgets.hpp"
#include "Shared/Identity/AppBrand.hpp"

// The resources live in a static library, whose unreferenced objects the linker would drop; naming their
// initialiser here keeps them.
static void initialiseKelmoraResources() {
  Q_INIT_RESOURCE(resources);
}

namespace kelmora {

QIcon applicationIcon() {
  static const bool initialised = (initialiseKelmoraResources(), true);
  (void)initialised;
  QIcon icon;
  for (int size : std::array{16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/kelmora-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

void installApplicationIdentity() {
  QApplication::setWindowIcon(applicationIcon());
  QGuiApplication::setDesktopFileName(toQString(AppBrand::bundleIdentifier));
}

}  // namespace kelmora
