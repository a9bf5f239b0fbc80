// phone: a scripted companion phone on the command line, for trying the receiver by hand.
//
//   phone [--host H --port N | --discover] [--device-id ID] [--name NAME] [--token T] COMMAND ...
//   commands: hello | pair [CODE] | send FILE... | session-start ID DEST [SUBFOLDER [PREFIX]]
//             | session-end ID DEST | sync ID | listen SECONDS
//
// Without a code, `pair` shows the code this phone derives from its TLS session and reads the code
// the computer shows from standard input. Everything the computer answers is printed, one frame a line.

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
#include "tools/phone/ScriptedPhone.hpp"

using namespace kelmora;

namespace {

constexpr auto answerTimeout = std::chrono::seconds(30);

// A non-negative decimal number, or 0 for anything else.
unsigned long number(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

int usage() {
  std::cerr
      << "usage: phone [--host H --port N | --discover] [--device-id ID] [--name NAME] [--token T]\n"
         "             hello | pair [CODE] | send FILE... | session-start ID DEST [SUBFOLDER [PREFIX]]\n"
         "             | session-end ID DEST | sync ID | listen SECONDS\n";
  return 2;
}

void print(const ScriptedPhone::Frame& frame) {
  const std::string text(frame.payload.begin(), frame.payload.end());
  std::cout << messageTypeName(frame.type) << " " << text << std::endl;
}

// Prints every frame until one of `type` arrived (printed too); false on timeout or close.
bool printUntil(ScriptedPhone& phone, MessageType type, std::chrono::milliseconds timeout = answerTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& frame : phone.pending()) {
      if (frame.type == type) break;
      print(*phone.take(frame.type));
    }
    if (auto frame = phone.waitFor(type, std::chrono::milliseconds(100))) {
      print(*frame);
      return true;
    }
    if (phone.isClosed()) break;
  }
  return false;
}

MediaKind kindOf(const std::string& name) {
  auto dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "mov" || ext == "mp4" || ext == "m4v") return MediaKind::video;
  if (ext == "heic" || ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "dng" || ext == "tif") {
    return MediaKind::photo;
  }
  return MediaKind::other;
}

std::optional<ShootingSessionWire> sessionFrom(const std::vector<std::string>& args,
                                               const ScriptedPhone& phone) {
  if (args.size() < 3) return std::nullopt;
  auto id = UUID::parse(args[1]);
  if (!id) return std::nullopt;
  ShootingSessionWire wire;
  wire.sessionID = *id;
  wire.startedAt = Date::now().wholeSeconds();
  wire.sourceDeviceID = phone.options().deviceID;
  wire.sourceDisplayName = phone.options().deviceName;
  wire.destinationID = args[2];
  if (args.size() > 3) wire.subfolder = args[3];
  if (args.size() > 4) wire.filenamePrefix = args[4];
  return wire;
}

}  // namespace

int main(int argc, char** argv) {
  NetworkEndpoint endpoint{"127.0.0.1", 0};
  bool discover = false;
  ScriptedPhone::Options options;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--host") {
      endpoint.host = value();
    } else if (arg == "--port") {
      endpoint.port = static_cast<std::uint16_t>(number(value()));
    } else if (arg == "--discover") {
      discover = true;
    } else if (arg == "--device-id") {
      options.deviceID = value();
    } else if (arg == "--name") {
      options.deviceName = value();
    } else if (arg == "--token") {
      options.pairingToken = value();
    } else {
      args.push_back(arg);
    }
  }
  if (args.empty()) return usage();
  if (discover) {
    auto found = ScriptedPhone::discover(std::chrono::seconds(10));
    if (!found) {
      std::cerr << "no computer found\n";
      return 1;
    }
    endpoint = *found;
  }
  if (endpoint.port == 0) return usage();

  auto phone = ScriptedPhone::connect(endpoint, options);
  if (!phone->waitUntilReady()) {
    std::cerr << "connection failed: " << (phone->lastError() ? phone->lastError()->description() : "timeout")
              << "\n";
    return 1;
  }
  const std::string& command = args[0];
  if (command == "pair") {
    phone->sendHello(false);
    if (!printUntil(*phone, MessageType::helloAck)) return 1;
    std::string code = args.size() > 1 ? args[1] : "";
    if (code.empty()) {
      std::cout << "this phone's code: " << phone->pairingCode().value_or("?")
                << "\ncode shown on the computer: " << std::flush;
      std::getline(std::cin, code);
    }
    phone->sendPairRequest(code);
    if (!printUntil(*phone, MessageType::pairResult)) return 1;
    if (auto token = phone->pairingToken()) std::cout << "token " << *token << std::endl;
    return 0;
  }
  phone->sendHello(true);
  if (!printUntil(*phone, MessageType::helloAck)) return 1;
  if (command == "hello") return 0;
  if (command == "send") {
    int failures = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (!phone->sendFile(std::filesystem::path(args[i]), kindOf(args[i]))) {
        std::cerr << "cannot read " << args[i] << "\n";
        ++failures;
        continue;
      }
      // Each file is answered by an acknowledgement or a refusal.
      bool answered = false;
      const auto deadline = std::chrono::steady_clock::now() + answerTimeout;
      while (!answered && std::chrono::steady_clock::now() < deadline && !phone->isClosed()) {
        for (auto type : {MessageType::transferAck, MessageType::transferNack}) {
          if (auto frame = phone->waitFor(type, std::chrono::milliseconds(50))) {
            print(*frame);
            answered = true;
            if (type == MessageType::transferNack) ++failures;
            break;
          }
        }
      }
      if (!answered) ++failures;
    }
    return failures == 0 ? 0 : 1;
  }
  if (command == "session-start" || command == "session-end") {
    auto wire = sessionFrom(args, *phone);
    if (!wire) return usage();
    if (command == "session-start") {
      phone->startSession(*wire);
      return printUntil(*phone, MessageType::shootingSessionStarted) ? 0 : 1;
    }
    wire->state = ShootingSessionState::ending;
    phone->endSession(*wire);
    return printUntil(*phone, MessageType::shootingSessionSync) ? 0 : 1;
  }
  if (command == "sync" && args.size() > 1) {
    auto id = UUID::parse(args[1]);
    if (!id) return usage();
    phone->requestSessionSync({*id, options.deviceID});
    return printUntil(*phone, MessageType::shootingSessionSync) ? 0 : 1;
  }
  if (command == "listen" && args.size() > 1) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(number(args[1]));
    while (std::chrono::steady_clock::now() < until && !phone->isClosed()) {
      for (const auto& frame : phone->pending()) print(*phone->take(frame.type));
      phone->waitUntilClosed(std::chrono::milliseconds(200));
    }
    for (const auto& frame : phone->pending()) print(*phone->take(frame.type));
    return 0;
  }
  return usage();
}
