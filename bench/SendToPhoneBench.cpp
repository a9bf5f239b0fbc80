// Sending to a phone over loopback: five files of 100 MB through the whole send session (connection,
// hello, offer, decision, manifest, chunks read from disk, final acknowledgement) to the receiving
// phone, beside the same 500 MB through our TLS transport alone and through a plain blocking OpenSSL
// pair with the phone's key and certificate and the same (default TLS 1.3) cipher suite, all in the
// same run. Then 1,000 files of 100 KB through the session beside the same 100 MB through our transport
// in 100 KB sends: the difference divided by 1,000 is what each file costs on top of its bytes.
// The phone only counts what it receives, so the figures are the computer's side. Targets: the send
// at least 0.9 of our transport and 0.8 of the plain pair; at most 2 ms per file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Mac/SendToPhone/MacToIPhoneFilePicker.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendSession.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "tools/phone/ReceivingPhone.hpp"

namespace {

using namespace kelmora;

constexpr std::size_t bigFileSize = 100'000'000;
constexpr std::size_t bigFileCount = 5;
constexpr std::size_t smallFileSize = 100'000;
constexpr std::size_t smallFileCount = 1'000;
constexpr std::size_t chunkSize = 1 << 20;
constexpr const char* computerID = "0A1B2C3D-0000-4000-8000-00000000BE4C";

struct Identity {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  TlsIdentity der;
};

Identity makeIdentity(const char* commonName) {
  Identity id;
  id.key = EVP_EC_gen("P-256");
  id.certificate = X509_new();
  X509_set_version(id.certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(id.certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(id.certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(id.certificate), 24 * 60 * 60);
  X509_set_pubkey(id.certificate, id.key);
  X509_NAME* name = X509_get_subject_name(id.certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  X509_set_issuer_name(id.certificate, name);
  X509_sign(id.certificate, id.key, EVP_sha256());
  std::vector<std::uint8_t> key(static_cast<std::size_t>(i2d_PrivateKey(id.key, nullptr)));
  unsigned char* cursor = key.data();
  i2d_PrivateKey(id.key, &cursor);
  std::vector<std::uint8_t> certificate(static_cast<std::size_t>(i2d_X509(id.certificate, nullptr)));
  cursor = certificate.data();
  i2d_X509(id.certificate, &cursor);
  id.der = {std::move(key), std::move(certificate)};
  return id;
}

const Identity& phoneIdentity() {
  static const Identity made = makeIdentity("Bench phone");
  return made;
}
const Identity& computerIdentity() {
  static const Identity made = makeIdentity("Bench computer");
  return made;
}

// The files, written once per run to a folder of their own and removed at exit; the first send of
// each benchmark reads them into the page cache before the clock matters (warm-up iteration).
struct SourceFiles {
  std::filesystem::path folder;
  std::vector<MacToIPhoneSelectedFile> big;
  std::vector<MacToIPhoneSelectedFile> small;

  SourceFiles() {
    folder = std::filesystem::temp_directory_path() / ("kelmora-send-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<char> bytes(bigFileSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 4093);
    for (std::size_t i = 0; i < bigFileCount; ++i)
      big.push_back(write("big" + std::to_string(i) + ".mov", bytes));
    bytes.resize(smallFileSize);
    for (std::size_t i = 0; i < smallFileCount; ++i)
      small.push_back(write("IMG_" + std::to_string(1000 + i) + ".jpg", bytes));
  }
  ~SourceFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  MacToIPhoneSelectedFile write(const std::string& name, const std::vector<char>& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto selected = MacToIPhoneFilePicker::select(folder / name);
    if (!selected) throw std::runtime_error("cannot select " + name);
    return *selected;
  }
};

SourceFiles& sourceFiles() {
  static SourceFiles files;
  return files;
}

ReceivingPhone& phone() {
  static const auto made = [] {
    ReceivingPhone::Script script;
    script.keepContent = false;
    auto started = ReceivingPhone::start(phoneIdentity().der, script);
    if (!started) throw std::runtime_error("the receiving phone cannot listen");
    return started;
  }();
  return *made;
}

void sendFiles(benchmark::State& state, const std::vector<MacToIPhoneSelectedFile>& files) {
  const auto offer =
      MacToIPhoneFilePicker::makeTransfer(files).makeMacOffer(computerID, "Bench", std::nullopt);
  MacToIPhoneSendSession::Environment environment;
  environment.installationID = computerID;
  environment.displayName = "Bench";
  environment.identity = [] { return std::optional<TlsIdentity>(computerIdentity().der); };
  const MacToIPhoneSendSession::Target target{
      ReceivingPhone::Script{}.installationID, "Bench phone", {"", "", "", "127.0.0.1", phone().port(), 0}};
  std::int64_t bytes = 0;
  for (const auto& file : files) bytes += file.byteCount;
  for (auto _ : state) {
    SendCancellation cancellation;
    const auto result = MacToIPhoneSendSession::run(
        target, offer, files, [](MacToIPhoneSendState) {}, [](const MacToIPhoneByteProgress&) {},
        cancellation, environment);
    if (!result || *result != MacToIPhoneSendState::completed) {
      state.SkipWithError(result ? "the send did not complete" : result.error().text.c_str());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void sendFiveLargeFiles(benchmark::State& state) {
  sendFiles(state, sourceFiles().big);
}
void sendThousandSmallFiles(benchmark::State& state) {
  sendFiles(state, sourceFiles().small);
}

// Our transport alone: one connection, sends of `sendSize` bytes, the receiver's loop as the phone's
// (one bounded receive at a time, buffers given back).
struct OurPair {
  DispatchQueue serverQueue = DispatchQueue::serial("app.kelmora.bench.send-server");
  DispatchQueue clientQueue = DispatchQueue::serial("app.kelmora.bench.send-client");
  std::shared_ptr<TlsListener> listener;
  std::shared_ptr<TlsConnection> server;
  std::shared_ptr<TlsConnection> client;

  OurPair() {
    TlsOptions serverOptions;
    serverOptions.identity = phoneIdentity().der;
    listener = TlsListener::make(TlsParameters::server(serverOptions).value(), {"127.0.0.1", 0}).value();
    std::promise<std::shared_ptr<TlsConnection>> accepted;
    listener->setNewConnectionHandler([&accepted](std::shared_ptr<TlsConnection> connection) {
      accepted.set_value(std::move(connection));
    });
    listener->start(callbacksOn(serverQueue));
    TlsOptions clientOptions;
    clientOptions.verifyPeer = [](std::span<const std::uint8_t>) { return true; };
    client = TlsConnection::makeClient({"127.0.0.1", listener->port()},
                                       TlsParameters::client(std::move(clientOptions)).value());
    client->start(callbacksOn(clientQueue));
    server = accepted.get_future().get();
    std::promise<void> ready;
    server->setStateHandler([&ready](const ConnectionState& state) {
      if (state.kind == ConnectionState::Kind::ready) ready.set_value();
    });
    server->start(callbacksOn(serverQueue));
    ready.get_future().wait();
    server->setStateHandler(nullptr);
  }

  void receive(std::size_t left, std::promise<void>& done) {
    server->receive(1, chunkSize, [this, left, &done](std::vector<std::uint8_t> content, bool, auto error) {
      const std::size_t count = content.size();
      server->recycle(std::move(content));
      if (error || count >= left) {
        done.set_value();
        return;
      }
      receive(left - count, done);
    });
  }
};

OurPair& ourPair() {
  static OurPair pair;
  return pair;
}

void transportAlone(benchmark::State& state, std::size_t sendSize, std::size_t sends) {
  std::vector<std::uint8_t> bytes(sendSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
  auto& pair = ourPair();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<std::uint8_t>> buffers(sends, bytes);
    state.ResumeTiming();
    std::promise<void> done;
    pair.receive(sendSize * sends, done);
    for (auto& buffer : buffers) pair.client->send(std::move(buffer), {});
    done.get_future().wait();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sendSize * sends));
}

void ourTransport500MB(benchmark::State& state) {
  transportAlone(state, chunkSize, bigFileCount * bigFileSize / chunkSize);
}
void ourTransport100MBInSmallSends(benchmark::State& state) {
  transportAlone(state, smallFileSize, smallFileCount);
}

// The plain pair: blocking SSL_read/SSL_write on two threads over a loopback TCP connection, the
// phone's key and certificate, OpenSSL's default TLS 1.3 suites on both sides as our transport has.
struct PlainPair {
  SSL_CTX* serverContext = SSL_CTX_new(TLS_server_method());
  SSL_CTX* clientContext = SSL_CTX_new(TLS_client_method());
  SSL* serverSsl = nullptr;
  SSL* clientSsl = nullptr;
  std::thread reader;
  std::counting_semaphore<> start{0};
  std::counting_semaphore<> finished{0};
  std::size_t perIteration = 0;

  explicit PlainPair(std::size_t bytesPerIteration) : perIteration(bytesPerIteration) {
    for (SSL_CTX* context : {serverContext, clientContext}) {
      SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
      SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION);
    }
    SSL_CTX_use_certificate(serverContext, phoneIdentity().certificate);
    SSL_CTX_use_PrivateKey(serverContext, phoneIdentity().key);
    SSL_CTX_set_verify(clientContext, SSL_VERIFY_NONE, nullptr);

    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listening, 1) != 0 ||
        getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("plain pair: cannot listen");
    }
    const int clientSocket = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(clientSocket, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      throw std::runtime_error("plain pair: cannot connect");
    }
    const int serverSocket = accept(listening, nullptr, nullptr);
    close(listening);
    const int one = 1;
    setsockopt(clientSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(serverSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    serverSsl = SSL_new(serverContext);
    clientSsl = SSL_new(clientContext);
    SSL_set_fd(serverSsl, serverSocket);
    SSL_set_fd(clientSsl, clientSocket);
    std::thread handshake([this] { SSL_accept(serverSsl); });
    SSL_connect(clientSsl);
    handshake.join();
    std::printf("plain pair: %s %s\n", SSL_get_version(clientSsl), SSL_get_cipher_name(clientSsl));
    reader = std::thread([this] {
      std::vector<unsigned char> buffer(chunkSize);
      for (;;) {
        start.acquire();
        std::size_t left = perIteration;
        while (left > 0) {
          const int count =
              SSL_read(serverSsl, buffer.data(), static_cast<int>(std::min(left, buffer.size())));
          if (count <= 0) return;
          left -= static_cast<std::size_t>(count);
        }
        finished.release();
      }
    });
    reader.detach();  // lives for the process, like the static pair that owns it
  }
};

void plainOpenssl500MB(benchmark::State& state) {
  constexpr std::size_t sends = bigFileCount * bigFileSize / chunkSize;
  static PlainPair pair(sends * chunkSize);
  std::vector<std::uint8_t> bytes(chunkSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
  for (auto _ : state) {
    pair.start.release();
    for (std::size_t i = 0; i < sends; ++i)
      SSL_write(pair.clientSsl, bytes.data(), static_cast<int>(bytes.size()));
    pair.finished.acquire();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sends * chunkSize));
}

BENCHMARK(sendFiveLargeFiles)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(ourTransport500MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(plainOpenssl500MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(sendThousandSmallFiles)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(ourTransport100MBInSmallSends)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const auto name = run.benchmark_name();
      const auto key = name.substr(0, name.find('/'));
      milliseconds_[key] = run.GetAdjustedRealTime();  // per iteration, in the unit set below
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) speeds_[key] = found->second.value / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (speeds_.count("sendFiveLargeFiles") && speeds_.count("ourTransport500MB") &&
        speeds_.count("plainOpenssl500MB")) {
      const double send = speeds_["sendFiveLargeFiles"];
      std::printf("\n500 MB: send %.0f MB/s, our transport %.0f MB/s, plain OpenSSL %.0f MB/s\n", send,
                  speeds_["ourTransport500MB"], speeds_["plainOpenssl500MB"]);
      std::printf("send / our transport %.2f (target >= 0.90), send / plain OpenSSL %.2f (target >= 0.80)\n",
                  send / speeds_["ourTransport500MB"], send / speeds_["plainOpenssl500MB"]);
    }
    if (milliseconds_.count("sendThousandSmallFiles") &&
        milliseconds_.count("ourTransport100MBInSmallSends")) {
      const double perFile =
          (milliseconds_["sendThousandSmallFiles"] - milliseconds_["ourTransport100MBInSmallSends"]) /
          smallFileCount;
      std::printf("1,000 x 100 KB: %.3f ms over the transport per file (target <= 2 ms)\n", perFile);
    }
  }

 private:
  std::map<std::string, double> speeds_;
  std::map<std::string, double> milliseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
