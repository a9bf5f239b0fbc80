// Receiving through the assembled application with its window, against a plain TLS 1.3 sink: the ends of
// one run of bench/receive-window-compare.sh, each a process of its own, so that the script can pin them
// apart and read each receiving process's processor time (all its threads, and its main thread alone)
// from /proc while the senders run.
//
//   bench_ReceiveWindowBench app --ready FILE [--today N]
//       The application as the program builds it: the real receiver (its shell adapter and live side),
//       the main window on the Receive page with the first phone selected, shown on the platform Qt is
//       given (offscreen in the script), the main queue pumped in Qt's event loop. Every pairing is
//       allowed, as a user at the computer would. With --today, the history holds what N files received
//       today from the phones to come leave in it (the newest 100 of each phone: the receiver keeps no
//       more) before the phones come. It writes its port to FILE and runs until it is ended.
//   bench_ReceiveWindowBench phone --port P --index I --size MiB --count K --ready FILE --go FILE
//       One phone (a scripted phone on its own I/O thread, 1 MiB chunks): pairs, touches its ready file,
//       waits for the go file, sends K files of the size and ends once every file was acknowledged.
//   bench_ReceiveWindowBench sink --ready FILE --dir DIR --connections N
//       The plain end: blocking OpenSSL servers (TLS 1.3, OpenSSL's default suites, a P-256 key), one
//       thread per connection reading into a 1 MiB buffer and writing each file in 1 MiB writes into DIR,
//       then syncing the file and its folder (the receiver's durability) and answering one byte. It
//       runs until it is ended.
//   bench_ReceiveWindowBench client --port P --size MiB --count K --ready FILE --go FILE
//       The plain sender: the same handshake, each file as an 8-byte length and its bytes in 1 MiB
//       writes, from the same memory a phone sends from; ends after every file's answer.
#include <fcntl.h>
#include <openssl/err.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Mac/App/KelmoraApplication.hpp"
#include "Mac/App/MainQueuePump.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Shell/Views/ShootingPanels.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "bench/PlainTlsPair.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace {

using namespace kelmora;
using namespace std::chrono_literals;

constexpr std::size_t kBlock = 1u << 20;

std::map<std::string, std::string> options(int argc, char** argv) {
  std::map<std::string, std::string> out;
  for (int i = 2; i + 1 < argc; i += 2) out[std::string(argv[i]).substr(2)] = argv[i + 1];
  return out;
}

std::string need(const std::map<std::string, std::string>& values, const std::string& name) {
  auto at = values.find(name);
  if (at == values.end()) throw std::runtime_error("missing --" + name);
  return at->second;
}

void touch(const std::string& path, const std::string& text = "") {
  const std::string partial = path + ".partial";
  std::ofstream(partial) << text;
  std::filesystem::rename(partial, path);
}

// One 1 MiB block of varied bytes mapped again for every MiB of a file of `size`: the senders read the
// same memory whichever end they feed, and the disk gets the same bytes.
std::span<const std::uint8_t> fileView(std::size_t size) {
  const int fd = ::memfd_create("kelmora-bench-block", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, kBlock) != 0) throw std::runtime_error("no memory file");
  void* base = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::runtime_error("no address range");
  for (std::size_t offset = 0; offset < size; offset += kBlock) {
    if (::mmap(static_cast<std::uint8_t*>(base) + offset, kBlock, PROT_READ | PROT_WRITE,
               MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
      throw std::runtime_error("no mapping");
    }
  }
  ::close(fd);
  auto* bytes = static_cast<std::uint8_t*>(base);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < kBlock; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<std::uint8_t>(state >> 24);
  }
  return {bytes, size};
}

void waitForFile(const std::string& path) {
  while (!std::filesystem::exists(path)) MainQueue::runUntil([] { return false; }, 1ms);
}

std::string phoneID(int index) {
  return "BENCH-PHONE-" + std::to_string(index);
}

int runApp(int argc, char** argv, const std::map<std::string, std::string>& values) {
  QApplication application(argc, argv);
  MainQueuePump pump;
  MacReceiverService::Options receiverOptions;
  receiverOptions.listenHost = "127.0.0.1";
  receiverOptions.advertise = false;
  receiverOptions.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
  // The application's services as the program makes them, but for the receiver's options: loopback, not
  // advertised, the console session always active.
  MacReceiverShellAdapter* adapter = nullptr;
  KelmoraMacApp app([&]() -> std::unique_ptr<ShellReceiver> {
    ReceiverLiveSide::Environment live;
    ShootingPanels::install(live);
    auto made = std::make_unique<MacReceiverShellAdapter>(std::move(receiverOptions), std::move(live));
    adapter = made.get();
    return made;
  });
  ShellReceiver& receiver = app.receiver();
  auto discovery = app.iPhoneDiscovery();
  auto send = app.iPhoneSend();
  MacReceiverService& service = adapter->service();
  test::AllowEveryPairing allowance(service);

  if (auto today = values.find("today"); today != values.end()) {
    // Files received earlier today by the phones to come, newest first, in one folder each.
    const int count = std::stoi(today->second);
    const int phones = std::max(1, std::stoi(values.count("phones") ? values.at("phones") : "1"));
    const Date now = Date::now();
    ReceivedTransferHistory history;
    for (int i = 0; i < count; ++i) {
      ReceivedTransferRecord record;
      record.deviceID = phoneID(i % phones);
      record.filename = "EARLIER_" + std::to_string(i) + ".HEIC";
      record.finalPath = (std::filesystem::path(std::getenv("HOME")) / "Pictures" / record.filename).string();
      record.receivedAt = now.addingSeconds(-1.0 - i * 0.01);
      record.fileSize = 8u << 20;
      record.kind = MediaKind::photo;
      history[record.deviceID].push_back(std::move(record));
    }
    // What the receiver holds after those files: the newest of each phone, as many as it keeps.
    for (auto& [device, records] : history) {
      if (records.size() > ReceivedTransferHistoryStore::maxRecordsPerDevice)
        records.resize(ReceivedTransferHistoryStore::maxRecordsPerDevice);
    }
    service.transferHistoryByDevice = std::move(history);
  }

  MacMainWindowModel::Environment environment;
  ShootingPanels::install(environment);
  auto window =
      std::make_unique<MacMainWindow>(receiver, std::move(discovery), std::move(send), std::move(environment),
                                      nullptr, std::make_shared<const ShootingLiveViewPanes>());
  window->model().mainMode.set(MacMainMode::receive);
  window->model().selectedReceiveDeviceID.set(phoneID(0));
  window->show();
  window->refreshNow();
  service.start();
  if (!MainQueue::runUntil([&] { return *service.isListening && service.advertisedServicePort(); }, 10s)) {
    std::fprintf(stderr, "no listener\n");
    return 1;
  }
  touch(need(values, "ready"), std::to_string(*service.advertisedServicePort()));
  const int status = QApplication::exec();
  window.reset();
  app.endServices();
  return status;
}

int runPhone(const std::map<std::string, std::string>& values) {
  const auto port = static_cast<std::uint16_t>(std::stoi(need(values, "port")));
  const int index = std::stoi(need(values, "index"));
  const std::size_t size = std::stoul(need(values, "size")) << 20;
  const std::size_t count = std::stoul(need(values, "count"));
  const auto bytes = fileView(size);
  ScriptedPhone::Options phoneOptions;
  phoneOptions.deviceID = phoneID(index);
  phoneOptions.deviceName = "Bench " + std::to_string(index);
  phoneOptions.chunkSize = kBlock;
  phoneOptions.ownIoThread = true;
  auto phone = ScriptedPhone::connect({"127.0.0.1", port}, phoneOptions);
  if (!MainQueue::runUntil([&] { return phone->isReady(); }, 10s)) throw std::runtime_error("no connection");
  phone->sendHello(false);
  if (!MainQueue::runUntil([&] { return phone->has(MessageType::helloAck); }, 10s))
    throw std::runtime_error("no hello answer");
  MainQueue::runUntil([] { return false; }, 100ms);  // the computer takes its pairing code
  phone->sendPairRequest(phone->pairingCode().value_or(""));
  if (!MainQueue::runUntil([&] { return phone->has(MessageType::pairResult); }, 20s) ||
      !phone->pairingToken())
    throw std::runtime_error("pairing failed");
  touch(need(values, "ready"));
  waitForFile(need(values, "go"));
  // The chunks go out from the file's bytes where they lie, as the plain client writes them; the mapping
  // lives as long as the process.
  const auto owner = std::make_shared<const int>(0);
  std::thread sender([&] {
    for (std::size_t i = 0; i < count; ++i)
      phone->sendFile("IMG_" + std::to_string(index) + "_" + std::to_string(i) + ".HEIC", MediaKind::photo,
                      bytes, owner);
  });
  const bool done =
      MainQueue::runUntil([&] { return phone->receivedCount(MessageType::transferAck) >= count; }, 600s);
  sender.join();
  phone->close();
  if (!done) std::fprintf(stderr, "phone %d: not every file was acknowledged\n", index);
  return done ? 0 : 1;
}

bool readAll(SSL* ssl, std::uint8_t* into, std::size_t size) {
  while (size > 0) {
    const int got = SSL_read(ssl, into, static_cast<int>(std::min<std::size_t>(size, 1u << 30)));
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeAll(SSL* ssl, const std::uint8_t* from, std::size_t size) {
  while (size > 0) {
    const int put = SSL_write(ssl, from, static_cast<int>(std::min(size, kBlock)));
    if (put <= 0) return false;
    from += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

int runSink(const std::map<std::string, std::string>& values) {
  const std::filesystem::path folder = need(values, "dir");
  const int connections = std::stoi(need(values, "connections"));
  std::filesystem::create_directories(folder);
  auto identity = bench::BenchIdentity::make("bench-sink");
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
  SSL_CTX_use_certificate(context, identity.certificate);
  SSL_CTX_use_PrivateKey(context, identity.key);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no listener");
  touch(need(values, "ready"), std::to_string(ntohs(address.sin_port)));
  const int folderFD = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  std::atomic<int> failures = 0;
  std::vector<std::thread> readers;
  for (int c = 0; c < connections; ++c) {
    const int socket = ::accept(listener, nullptr, nullptr);
    if (socket < 0) throw std::runtime_error("no connection");
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    readers.emplace_back([&, socket, c] {
      SSL* ssl = SSL_new(context);
      SSL_set_fd(ssl, socket);
      std::vector<std::uint8_t> buffer(kBlock);
      if (SSL_accept(ssl) != 1) {
        ++failures;
      } else {
        for (std::size_t file = 0;; ++file) {
          std::uint64_t size = 0;
          if (!readAll(ssl, reinterpret_cast<std::uint8_t*>(&size), sizeof(size))) break;
          const auto path = folder / ("IMG_" + std::to_string(c) + "_" + std::to_string(file) + ".HEIC");
          const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          bool good = fd >= 0;
          for (std::uint64_t left = size; good && left > 0;) {
            const std::size_t part = std::min<std::uint64_t>(left, kBlock);
            good = readAll(ssl, buffer.data(), part) &&
                   ::write(fd, buffer.data(), part) == static_cast<ssize_t>(part);
            left -= part;
          }
          good = good && ::fsync(fd) == 0 && ::close(fd) == 0 && ::fsync(folderFD) == 0;
          const std::uint8_t answer = good ? 1 : 0;
          if (!good || SSL_write(ssl, &answer, 1) != 1) {
            ++failures;
            break;
          }
        }
      }
      SSL_free(ssl);
      ::close(socket);
    });
  }
  for (auto& reader : readers) reader.join();
  ::close(folderFD);
  ::close(listener);
  SSL_CTX_free(context);
  if (failures != 0) std::fprintf(stderr, "sink: %d connections failed\n", failures.load());
  // Ended by the script once it has read this process's processor time, as the application is.
  for (;;) ::pause();
}

int runClient(const std::map<std::string, std::string>& values) {
  const auto port = static_cast<std::uint16_t>(std::stoi(need(values, "port")));
  const std::size_t size = std::stoul(need(values, "size")) << 20;
  const std::size_t count = std::stoul(need(values, "count"));
  const auto bytes = fileView(size);
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    throw std::runtime_error("no connection");
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, socket);
  if (SSL_connect(ssl) != 1) throw std::runtime_error("no handshake");
  touch(need(values, "ready"));
  waitForFile(need(values, "go"));
  // The answers are read as they come, as the phone's link reads acknowledgements beside its sending.
  std::atomic<std::size_t> answered = 0;
  bool good = true;
  for (std::size_t i = 0; i < count && good; ++i) {
    const std::uint64_t length = size;
    good = writeAll(ssl, reinterpret_cast<const std::uint8_t*>(&length), sizeof(length)) &&
           writeAll(ssl, bytes.data(), bytes.size());
  }
  for (; good && answered < count; ++answered) {
    std::uint8_t answer = 0;
    good = readAll(ssl, &answer, 1) && answer == 1;
  }
  SSL_shutdown(ssl);
  SSL_free(ssl);
  ::close(socket);
  SSL_CTX_free(context);
  return good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s app|phone|sink|client --name value...\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  try {
    const auto values = options(argc, argv);
    if (mode == "app") return runApp(argc, argv, values);
    if (mode == "phone") return runPhone(values);
    if (mode == "sink") return runSink(values);
    if (mode == "client") return runClient(values);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", mode.c_str(), error.what());
    return 1;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
