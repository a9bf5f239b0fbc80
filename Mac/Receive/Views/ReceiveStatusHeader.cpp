/*
 * Builds one row from a snapshot of the receiver and the state passed in, and from then on changes
 * nothing but the status line. The button's click only calls the receiver's start or stop; it
 * leaves the row's own look alone, so a new look comes with a new header.
 */
#include "Mac/Receive/Views/ReceiveStatusHeader.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

ReceiveStatusHeader::ReceiveStatusHeader(MacReceiverService& receiver, const ReceiveState& state,
                                         const std::string& statusLine, QWidget* parent)
    : QWidget(parent) {
  setObjectName("receiveStatusHeader");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Read once, so the button's text, name, colour and action agree: a button that says stop calls
  // stop, even if the receiver has changed since the row was built.
  const bool listening = *receiver.isListening;
  using Tone = ReceiveState::Tone;
  // The dot follows `state` while the button follows `listening`, so an orange dot can stand
  // beside a stop button.
  auto* dot = new Dot(8,
                      state.tone == Tone::receiving        ? connectedColor()
                      : state.tone == Tone::undiscoverable ? pairingColor()
                                                           : idleColor(palette()),
                      this);
  dot->setObjectName(state.tone == Tone::receiving        ? "listeningDot"
                     : state.tone == Tone::undiscoverable ? "undiscoverableDot"
                                                          : "stoppedDot");
  // Held at the top so that it stays beside the status line when a refusal adds lines beneath.
  row->addWidget(dot, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  status_ = plainLabel(qtext(statusLine), this);
  makeSecondary(status_);
  status_->setObjectName("receiveStatusLine");
  status_->setAccessibleName(qtext(statusLine));
  lines->addWidget(status_);
  // A phone that typed a wrong code leaves its trace here until the next status replaces it.
  if (*receiver.statusKind == ReceiverStatusKind::wrongCode) {
    QLabel* notice = plainLabel(qtext(*receiver.statusMessage), this);
    notice->setObjectName("receivePairingNotice");
    notice->setStyleSheet("QLabel { color: #d70015; }");
    notice->setWordWrap(true);
    lines->addWidget(notice);
  }
  row->addLayout(lines, 1);
  auto* button = new QPushButton(catalogText(listening ? "mac.receive.stop" : "mac.receive.start"), this);
  button->setObjectName(listening ? "receiveStop" : "receiveStart");
  if (listening) {
    button->setStyleSheet("QPushButton { color: #d70015; }");
  } else {
    button->setDefault(true);
  }
  connect(button, &QPushButton::clicked, this, [&receiver, listening] {
    if (listening) {
      receiver.stop();
    } else {
      receiver.start();
    }
  });
  row->addWidget(button);
}

// Text and accessible name go together: a name set explicitly, as the constructor does, no longer
// follows the label's text.
void ReceiveStatusHeader::setStatusLine(const std::string& statusLine) {
  const QString text = qtext(statusLine);
  status_->setText(text);
  status_->setAccessibleName(text);
}

}  // namespace kelmora
