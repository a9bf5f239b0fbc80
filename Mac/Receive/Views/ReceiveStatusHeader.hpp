#pragma once

#include <string>

#include <QWidget>

class QLabel;

namespace kelmora {

class MacReceiverService;

// The receive state in the words and colour of the window's sidebar, so the two never disagree.
struct ReceiveState {
  enum class Tone { receiving, undiscoverable, stopped };
  std::string text;
  Tone tone = Tone::stopped;
};

// The top row of the receive section: a dot in the state's colour (green receiving, orange while
// phones cannot find the computer, grey stopped), the status line, beneath it the refusal of a phone's
// wrong code until the next status, and the start or stop button, which follows the receiver's
// `isListening`, not the click. Built anew when the state, the button or the refusal changes; the line
// alone (its count goes up with every file received) is set in place. Main thread; the receiver outlives
// the view.
class ReceiveStatusHeader : public QWidget {
 public:
  ReceiveStatusHeader(MacReceiverService& receiver, const ReceiveState& state, const std::string& statusLine,
                      QWidget* parent);

  void setStatusLine(const std::string& statusLine);

 private:
  QLabel* status_ = nullptr;
};

}  // namespace kelmora
