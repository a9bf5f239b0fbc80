// TLS 1.3 loopback throughput of our transport (listener, client connection, bounded receives and
// callbacks on serial queues) beside a plain blocking OpenSSL client/server pair over the same kind of
// socket, with the same key, certificate and cipher suite, in the same run. The plain pair has no
// queues, no callbacks and no copies out of its read buffer, so it is the ceiling. Both send from
// buffers made before the clock runs (ours takes ownership of each send's bytes) and our receiver
// gives each buffer back once it has looked at it, as the link does.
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
#include <future>
#include <map>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsListener.hpp"

namespace {

using namespace kelmora;

constexpr std::size_t sendSize = 1 << 20;
constexpr std::size_t sendsPerIteration = 32;
constexpr std::size_t iterationBytes = sendSize * sendsPerIteration;

struct Identity {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  TlsIdentity der;
};

std::vector<std::uint8_t> derOf(X509* certificate) {
  std::vector<std::uint8_t> der(static_cast<std::size_t>(i2d_X509(certificate, nullptr)));
  unsigned char* cursor = der.data();
  i2d_X509(certificate, &cursor);
  return der;
}

const Identity& identity() {
  static const Identity made = [] {
    Identity id;
    id.key = EVP_EC_gen("P-256");
    id.certificate = X509_new();
    X509_set_version(id.certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(id.certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(id.certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(id.certificate), 24 * 60 * 60);
    X509_set_pubkey(id.certificate, id.key);
    X509_NAME* name = X509_get_subject_name(id.certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Bench"), -1,
                               -1, 0);
    X509_set_issuer_name(id.certificate, name);
    X509_sign(id.certificate, id.key, EVP_sha256());
    std::vector<std::uint8_t> key(static_cast<std::size_t>(i2d_PrivateKey(id.key, nullptr)));
    unsigned char* cursor = key.data();
    i2d_PrivateKey(id.key, &cursor);
    id.der = {std::move(key), derOf(id.certificate)};
    return id;
  }();
  return made;
}

std::vector<std::uint8_t> payload() {
  std::vector<std::uint8_t> bytes(sendSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
  return bytes;
}

// Our pair: both ends run their callbacks on serial queues, as the link does.
struct OurPair {
  DispatchQueue serverQueue = DispatchQueue::serial("app.kelmora.bench.server");
  DispatchQueue clientQueue = DispatchQueue::serial("app.kelmora.bench.client");
  std::shared_ptr<TlsListener> listener;
  std::shared_ptr<TlsConnection> server;
  std::shared_ptr<TlsConnection> client;

  OurPair() {
    TlsOptions serverOptions;
    serverOptions.identity = identity().der;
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

  // Receives until `left` bytes arrived, one receive at a time like the link's loop, then signals.
  void receive(std::size_t left, std::promise<void>& done) {
    server->receive(1, sendSize, [this, left, &done](std::vector<std::uint8_t> content, bool, auto error) {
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

void ourTransport(benchmark::State& state) {
  static OurPair pair;
  const auto bytes = payload();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<std::uint8_t>> sends(sendsPerIteration, bytes);
    state.ResumeTiming();
    std::promise<void> done;
    pair.receive(iterationBytes, done);
    for (auto& send : sends) pair.client->send(std::move(send), {});
    done.get_future().wait();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * iterationBytes));
}

// The plain pair: blocking SSL_read/SSL_write on two threads over a loopback TCP connection.
struct PlainPair {
  SSL_CTX* serverContext = SSL_CTX_new(TLS_server_method());
  SSL_CTX* clientContext = SSL_CTX_new(TLS_client_method());
  SSL* serverSsl = nullptr;
  SSL* clientSsl = nullptr;
  std::thread reader;
  std::counting_semaphore<> start{0};
  std::counting_semaphore<> finished{0};

  PlainPair() {
    for (SSL_CTX* context : {serverContext, clientContext}) {
      SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
      SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION);
    }
    SSL_CTX_use_certificate(serverContext, identity().certificate);
    SSL_CTX_use_PrivateKey(serverContext, identity().key);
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
    reader = std::thread([this] {
      std::vector<unsigned char> buffer(sendSize);
      for (;;) {
        start.acquire();
        std::size_t left = iterationBytes;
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

void plainOpenssl(benchmark::State& state) {
  static PlainPair pair;
  const auto bytes = payload();
  for (auto _ : state) {
    pair.start.release();
    for (std::size_t i = 0; i < sendsPerIteration; ++i) {
      SSL_write(pair.clientSsl, bytes.data(), static_cast<int>(bytes.size()));
    }
    pair.finished.acquire();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * iterationBytes));
}

BENCHMARK(ourTransport)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(plainOpenssl)->UseRealTime()->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found == run.counters.end()) continue;
      const auto name = run.benchmark_name();
      speeds_[name.substr(0, name.find('/'))] = found->second.value / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (speeds_.count("ourTransport") && speeds_.count("plainOpenssl")) {
      std::printf("\nours %.0f MB/s, plain OpenSSL %.0f MB/s, ours / plain %.2f\n", speeds_["ourTransport"],
                  speeds_["plainOpenssl"], speeds_["ourTransport"] / speeds_["plainOpenssl"]);
    }
  }

 private:
  std::map<std::string, double> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
