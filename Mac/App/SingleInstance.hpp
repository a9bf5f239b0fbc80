#pragma once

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
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Claim { primary, handedOver, failed };
  using ArgumentsHandler = std::function<void(std::vector<std::string> arguments)>;

  // The socket under $XDG_RUNTIME_DIR/Kelmora (or the private fallback runtime folder); empty when no
  // such folder can be made.
  static QString defaultSocketPath();

  explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Hands `arguments` to a running instance (handedOver), or starts listening and from then on calls
  // `onArguments` on the main thread for every later start (primary). `failed` when neither worked: the
  // caller then runs without the rule.
  Claim claim(const std::vector<std::string>& arguments, ArgumentsHandler onArguments);

  bool isListening() const;

 private:
  bool handOver(const std::vector<std::string>& arguments);
  bool listen();
  void accept();
  void read(QLocalSocket* socket);

  QString path_;
  std::unique_ptr<QLocalServer> server_;
  ArgumentsHandler onArguments_;
};

}  // namespace kelmora
