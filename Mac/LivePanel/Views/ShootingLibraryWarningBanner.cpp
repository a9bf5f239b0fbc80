/*
 * Lays out a warning sign, a wrapping message and a button in one row, with the message worded by
 * the kind of volume. The constructor builds the row and then calls setKind, which alone writes
 * the message, so a later change of kind replaces the text and leaves the rest as it is.
 */
#include "Mac/LivePanel/Views/ShootingLibraryWarningBanner.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Mac/Foundation/L.hpp"

namespace kelmora {

ShootingLibraryWarningBanner::ShootingLibraryWarningBanner(KelmoraLibraryVolumeKind kind, bool opened,
                                                           std::function<void()> onUseLocal, QWidget* parent)
    : QWidget(parent), opened_(opened) {
  setObjectName("libraryWarningBanner");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(8);
  auto* triangle = new QLabel(QStringLiteral("\u26A0"), this);
  row->addWidget(triangle);
  message_ = new QLabel(this);
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  row->addWidget(message_, 1);
  useLocal_ = new QPushButton(QString::fromStdString(L::text("shooting.library.useLocal")), this);
  useLocal_->setObjectName("libraryUseLocal");
  // Calling an empty std::function throws, so without a handler the click does nothing.
  connect(useLocal_, &QPushButton::clicked, this, [onUseLocal = std::move(onUseLocal)] {
    if (onUseLocal) onUseLocal();
  });
  row->addWidget(useLocal_);
  setKind(kind);
}

void ShootingLibraryWarningBanner::setKind(KelmoraLibraryVolumeKind kind) {
  // A kind other than network gets the text for external volumes.
  const char* key = kind == KelmoraLibraryVolumeKind::network ? "shooting.library.warning.network"
                                                              : "shooting.library.warning.external";
  message_->setText(QString::fromStdString(L::text(key)));
}

}  // namespace kelmora
