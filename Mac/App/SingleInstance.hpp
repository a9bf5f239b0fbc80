#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace kelmora {

// One running instance per user. The first start listens on a local socket in the user's private runtime
// folder; a later start connects, hands over its arguments and learns that the first took them, and then
// ends. A lock file beside the socket makes "connect, else listen" one step, so two starts at once cannot
// both become the first, and a socket left by a crashed instance is replaced. Connections from another user
// are refused. Main thread only.
//
// The first start also holds a second lock for the rest of its life: it is given up by the kernel only
// when the process has ended, after its stores' last writes at exit, so a start never runs beside an
// instance that is still ending. While an instance finishes its work before quitting (setFinishing) it
// answers a later start that it is finishing; once it stops listening it answers nothing. Such a start
// waits for the ending instance to be gone and then becomes the first itself.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // busy: an instance of this user still held the library when the wait for it ran out; this start ends.
  enum class Claim { primary, handedOver, busy, failed };
  using ArgumentsHandler = std::function<void(std::vector<std::string> arguments)>;

  // The socket under $XDG_RUNTIME_DIR/Kelmora (or the private fallback runtime folder); empty when no
  // such folder can be made.
  static QString defaultSocketPath();

  explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Hands `arguments` to a running instance (handedOver), or starts listening and from then on calls
  // `onArguments` on the main thread for every later start (primary). An instance that is ending is
  // waited for (blocking, up to `endingWait`), then this start becomes the first; `busy` when it was
  // still there. `failed` when neither worked: the caller then runs without the rule.
  Claim claim(const std::vector<std::string>& arguments, ArgumentsHandler onArguments,
              std::chrono::milliseconds endingWait = std::chrono::seconds(60));

  bool isListening() const;
  // From now on a later start is told that this instance is finishing (and waits for it); its arguments
  // are not taken.
  void setFinishing();
  // Stops answering later starts (they then wait for this process to end). The claim stays held.
  void stopListening();

 private:
  enum class Answer { taken, finishing, none };
  Answer handOver(const std::vector<std::string>& arguments);
  bool listen();
  void accept();
  void read(QLocalSocket* socket);

  QString path_;
  std::unique_ptr<QLocalServer> server_;
  ArgumentsHandler onArguments_;
  bool finishing_ = false;
};

}  // namespace kelmora
