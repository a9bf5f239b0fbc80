/*
 * Builds the about box from the brand name and build information and opens it without blocking the
 * caller.
 */
#include "Mac/Shell/Views/AboutBox.hpp"

#include <QMessageBox>

#include "Mac/Foundation/KelmoraBuildInfo.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Shell/Views/ApplicationIcon.hpp"
#include "Mac/Shell/Views/ShellWidgets.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

QMessageBox* openAboutBox(QWidget* parent) {
  // The box deletes itself on closing, so a caller must not keep the plain pointer beyond that.
  auto* box = new QMessageBox(parent);
  box->setObjectName("aboutBox");
  box->setWindowTitle(toQString(L::format("mac.menu.about", {CatalogArgument(std::string(AppBrand::name))})));
  box->setTextFormat(Qt::PlainText);
  box->setText(toQString(AppBrand::name));
  // Each line stays whole: the box would rather break the build time in two than grow wider.
  QString details =
      toQString(L::format("mac.about.version", {CatalogArgument(KelmoraBuildInfo::aboutVersion())})) + "\n" +
      toQString(KelmoraBuildInfo::buildLine());
  // Only spaces become no-break spaces; the newline between version and build line stays, leaving
  // two lines.
  details.replace(QChar(' '), QChar(0x00A0));
  box->setInformativeText(details);
  box->setIconPixmap(applicationIcon().pixmap(64, 64));
  box->setStandardButtons(QMessageBox::Ok);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Unlike exec(), open() returns at once, so everything is set up before it.
  box->open();
  return box;
}

}  // namespace kelmora
