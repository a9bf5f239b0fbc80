// phone: a scripted companion phone on the command line, for trying the receiver by hand.
//
//   phone [--host H --port N | --discover] [--device-id ID] [--name NAME] [--person P] [--token T]
//         [--linger SECONDS] COMMAND ... [-- COMMAND ...]
//   commands: hello | pair [CODE] | send FILE... | session-start ID DEST [SUBFOLDER [PREFIX]]
//             | session-end ID DEST | sync ID | listen SECONDS
//             | folders [BROWSE_ID] | resolve BROWSE_ID | destination DEST | send-to DEST FILE...
//             | join SHOOTING | active-group SHOOTING [GROUP] | create-group SHOOTING NAME
//             | active-attributes SHOOTING REVISION [ATTRIBUTE=VALUE...] | add-value SHOOTING ATTRIBUTE NAME
//             | live-send SHOOTING [PHOTO-OPTIONS] FILE... | live-pair SHOOTING [PHOTO-OPTIONS] STILL VIDEO
//   photo options: --pin (lock the pushed active group and capture attributes), --group G (lock G),
//             --no-group (lock no group), --ingest (ingest without activating), --identity ID,
//             --crop L,T,R,B[,ANGLE[,TURNS]], --duration SECONDS (live-pair)
//
// Without a code, `pair` shows the code this phone derives from its TLS session and reads the code
// the computer shows from standard input; the answer comes once the computer's user allowed the pairing.
// Everything the computer answers is printed, one frame a line. Commands joined by "--" run in order on one
// connection, after one hello. A live request is never answered: what the computer pushes in the next
// `--linger` seconds (default 2) is printed.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/FolderBrowsePayloads.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
#include "tools/phone/ScriptedPhone.hpp"

using namespace kelmora;

namespace {

constexpr auto answerTimeout = std::chrono::seconds(30);
// A pairing is answered once the computer's user allowed it; the computer refuses it by itself after
// two minutes, so the phone waits a little longer than that.
constexpr auto pairingAnswerTimeout = std::chrono::minutes(3);

// A non-negative decimal number, or 0 for anything else.
unsigned long number(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

int usage() {
  std::cerr
      << "usage: phone [--host H --port N | --discover] [--device-id ID] [--name NAME] [--person P]\n"
         "             [--token T] [--linger SECONDS] COMMAND ... [-- COMMAND ...]\n"
         "  hello | pair [CODE] | send FILE... | session-start ID DEST [SUBFOLDER [PREFIX]]\n"
         "  | session-end ID DEST | sync ID | listen SECONDS\n"
         "  | folders [BROWSE_ID] | resolve BROWSE_ID | destination DEST | send-to DEST FILE...\n"
         "  | join SHOOTING | active-group SHOOTING [GROUP] | create-group SHOOTING NAME\n"
         "  | active-attributes SHOOTING REVISION [ATTRIBUTE=VALUE...] | add-value SHOOTING ATTRIBUTE NAME\n"
         "  | live-send SHOOTING [OPTIONS] FILE... | live-pair SHOOTING [OPTIONS] STILL VIDEO\n"
         "  photo options: --pin | --group G | --no-group, --ingest, --identity ID,\n"
         "                 --crop L,T,R,B[,ANGLE[,TURNS]], --duration SECONDS\n";
  return 2;
}

void print(const ScriptedPhone::Frame& frame) {
  const std::string text(frame.payload.begin(), frame.payload.end());
  std::cout << messageTypeName(frame.type) << " " << text << std::endl;
}

void printPending(ScriptedPhone& phone) {
  for (const auto& frame : phone.pending()) print(*phone.take(frame.type));
}

// Prints every frame until one of `type` arrived (printed too) and returns that one; none on timeout or
// close.
std::optional<ScriptedPhone::Frame> printUntil(ScriptedPhone& phone, MessageType type,
                                               std::chrono::milliseconds timeout = answerTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& frame : phone.pending()) {
      if (frame.type == type) break;
      print(*phone.take(frame.type));
    }
    if (auto frame = phone.waitFor(type, std::chrono::milliseconds(100))) {
      print(*frame);
      return frame;
    }
    if (phone.isClosed()) break;
  }
  return std::nullopt;
}

// Prints whatever arrives for `duration`.
void printFor(ScriptedPhone& phone, std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until && !phone.isClosed()) {
    printPending(phone);
    phone.waitUntilClosed(std::chrono::milliseconds(100));
  }
  printPending(phone);
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string baseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// "L,T,R,B[,ANGLE[,TURNS]]" as crop edges; none when a number does not read.
std::optional<PhotoCropGeometry> cropFrom(const std::string& text) {
  std::vector<double> numbers;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    char* end = nullptr;
    const double value = std::strtod(part.c_str(), &end);
    if (part.empty() || end != part.c_str() + part.size()) return std::nullopt;
    numbers.push_back(value);
  }
  if (numbers.size() < 4 || numbers.size() > 6) return std::nullopt;
  return PhotoCropGeometry::edges(numbers[0], numbers[1], numbers[2], numbers[3],
                                  numbers.size() > 4 ? numbers[4] : 0,
                                  numbers.size() > 5 ? static_cast<std::int64_t>(numbers[5]) : 0);
}

// What live-send and live-pair take besides their files.
struct PhotoOptions {
  bool pin = false;
  std::optional<ScriptedPhone::CaptureSnapshot> lock;
  bool ingest = false;
  std::optional<std::string> identity;
  std::optional<PhotoCropGeometry> crop;
  std::optional<double> duration;
  std::vector<std::string> files;
};

std::optional<PhotoOptions> photoOptionsFrom(const std::vector<std::string>& args, std::size_t first) {
  PhotoOptions options;
  for (std::size_t i = first; i < args.size(); ++i) {
    const auto& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--pin") {
      options.pin = true;
    } else if (arg == "--no-group") {
      options.lock = ScriptedPhone::CaptureSnapshot{std::nullopt, true, std::nullopt, std::nullopt};
    } else if (arg == "--group" && hasValue) {
      auto group = UUID::parse(args[++i]);
      if (!group) return std::nullopt;
      options.lock = ScriptedPhone::CaptureSnapshot{group, true, std::nullopt, std::nullopt};
    } else if (arg == "--ingest") {
      options.ingest = true;
    } else if (arg == "--identity" && hasValue) {
      options.identity = args[++i];
    } else if (arg == "--crop" && hasValue) {
      options.crop = cropFrom(args[++i]);
      if (!options.crop) return std::nullopt;
    } else if (arg == "--duration" && hasValue) {
      char* end = nullptr;
      const auto& text = args[++i];
      options.duration = std::strtod(text.c_str(), &end);
      if (end != text.c_str() + text.size()) return std::nullopt;
    } else {
      options.files.push_back(arg);
    }
  }
  return options;
}

LiveShootingPhotoHeaderPayload liveHeader(ScriptedPhone& phone, const UUID& shooting,
                                          const PhotoOptions& options, const std::string& path,
                                          std::uint64_t size) {
  auto capture = options.pin ? phone.captureSnapshot(shooting) : ScriptedPhone::CaptureSnapshot{};
  if (options.lock) {
    capture.locksGroup = true;
    capture.groupID = options.lock->groupID;
  }
  auto header = phone.makeLiveHeader(shooting, baseName(path), size, options.identity, capture, options.crop);
  if (options.ingest) header.ingestWithoutActivating = true;
  return header;
}

// Waits for one photo result and prints it; true unless it failed or never came.
bool photoAnswered(ScriptedPhone& phone) {
  auto frame = printUntil(phone, MessageType::liveShootingPhotoResult);
  if (!frame) return false;
  auto result = ScriptedPhone::decode<LiveShootingPhotoResultPayload>(*frame);
  return result && result->result != LiveShootingPhotoAck::failed;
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

// Sends each file the command names (after the destination when `named`, into that destination); the exit
// status is 1 when any file was unreadable, refused or not answered.
int sendFiles(ScriptedPhone& phone, const std::vector<std::string>& args, bool named) {
  int failures = 0;
  for (std::size_t i = named ? 2 : 1; i < args.size(); ++i) {
    const auto bytes = readFile(args[i]);
    auto header = phone.makeHeader(baseName(args[i]), kindOf(args[i]), bytes ? bytes->size() : 0);
    if (named) header.destinationID = args[1];
    if (!bytes || !phone.sendFile(header, *bytes)) {
      std::cerr << "cannot read " << args[i] << "\n";
      ++failures;
      continue;
    }
    // Each file is answered by an acknowledgement or a refusal.
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + answerTimeout;
    while (!answered && std::chrono::steady_clock::now() < deadline && !phone.isClosed()) {
      for (auto type : {MessageType::transferAck, MessageType::transferNack}) {
        if (auto frame = phone.waitFor(type, std::chrono::milliseconds(50))) {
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

// Sends the live photos the command names into `shooting`, each answered before the next (a pair as one
// photo: its still and its video); the exit status.
int sendLivePhotos(ScriptedPhone& phone, const UUID& shooting, const std::vector<std::string>& args) {
  const bool pair = args[0] == "live-pair";
  auto photo = photoOptionsFrom(args, 2);
  if (!photo || photo->files.empty() || (pair && photo->files.size() != 2)) return usage();
  int failures = 0;
  if (pair) {
    auto still = readFile(photo->files[0]);
    auto video = readFile(photo->files[1]);
    if (!still || !video) {
      std::cerr << "cannot read " << (still ? photo->files[1] : photo->files[0]) << "\n";
      return 1;
    }
    auto header = liveHeader(phone, shooting, *photo, photo->files[0], still->size());
    if (!phone.sendLivePhotoPair(header, *still, baseName(photo->files[1]), *video, photo->duration))
      return 1;
    // The still is answered "staged", the video with the outcome of the whole photo.
    if (!photoAnswered(phone)) ++failures;
    if (!photoAnswered(phone)) ++failures;
  } else {
    for (const auto& path : photo->files) {
      auto bytes = readFile(path);
      if (!bytes) {
        std::cerr << "cannot read " << path << "\n";
        ++failures;
        continue;
      }
      if (!phone.sendLivePhoto(liveHeader(phone, shooting, *photo, path, bytes->size()), *bytes) ||
          !photoAnswered(phone)) {
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}

// Runs one command after the hello; its exit status.
int run(ScriptedPhone& phone, const std::vector<std::string>& args, std::chrono::milliseconds linger) {
  const std::string& command = args[0];
  const auto& options = phone.options();
  if (command == "hello") return 0;
  // send-to names a destination a resolve made; its files go into that folder.
  if (command == "send" || (command == "send-to" && args.size() > 2))
    return sendFiles(phone, args, command == "send-to");
  if (command == "session-start" || command == "session-end") {
    auto wire = sessionFrom(args, phone);
    if (!wire) return usage();
    if (command == "session-start") {
      phone.startSession(*wire);
      return printUntil(phone, MessageType::shootingSessionStarted) ? 0 : 1;
    }
    wire->state = ShootingSessionState::ending;
    phone.endSession(*wire);
    return printUntil(phone, MessageType::shootingSessionSync) ? 0 : 1;
  }
  if (command == "sync" && args.size() > 1) {
    auto id = UUID::parse(args[1]);
    if (!id) return usage();
    phone.requestSessionSync({*id, options.deviceID});
    return printUntil(phone, MessageType::shootingSessionSync) ? 0 : 1;
  }
  if (command == "folders" && args.size() <= 2) {
    const auto list = phone.listFolders(args.size() == 2 ? std::optional<std::string>(args[1]) : std::nullopt,
                                        answerTimeout);
    if (!list) return 1;
    std::cout << "folderListResponse " << encodeJson(*list).value_or("{}") << std::endl;
    return list->error ? 1 : 0;
  }
  if ((command == "resolve" || command == "destination") && args.size() == 2) {
    const auto resolved = command == "resolve" ? phone.resolveFolder(args[1], answerTimeout)
                                               : phone.resolveDestination(args[1], answerTimeout);
    if (!resolved) return 1;
    std::cout << "folderResolveResponse " << encodeJson(*resolved).value_or("{}") << std::endl;
    return resolved->error ? 1 : 0;
  }
  if (command == "listen" && args.size() > 1) {
    printFor(phone, std::chrono::seconds(number(args[1])));
    return 0;
  }

  // Live shooting: every command names the shooting first.
  if (args.size() < 2) return usage();
  const auto shooting = UUID::parse(args[1]);
  if (!shooting) return usage();
  if (command == "join" && args.size() == 2) {
    // The computer answers a join it accepts with the shooting's state; a refused one is not answered.
    const bool joined = phone.join(*shooting, answerTimeout).has_value();
    printFor(phone, linger);
    if (!joined) std::cerr << "not joined\n";
    return joined ? 0 : 1;
  }
  bool sent = false;
  if (command == "active-group" && args.size() <= 3) {
    std::optional<UUID> group;
    if (args.size() == 3 && !(group = UUID::parse(args[2]))) return usage();
    sent = phone.requestActiveGroup(*shooting, group);
  } else if (command == "create-group" && args.size() == 3) {
    sent = phone.requestCreateGroup(*shooting, args[2]);
  } else if (command == "active-attributes" && args.size() >= 3) {
    LiveShootingAssignmentMap assignments;
    for (std::size_t i = 3; i < args.size(); ++i) {
      const auto equals = args[i].find('=');
      auto value = equals == std::string::npos ? std::nullopt : UUID::parse(args[i].substr(equals + 1));
      if (!value) return usage();
      assignments.insert_or_assign(args[i].substr(0, equals), *value);
    }
    sent = phone.requestActiveAttributes(*shooting, static_cast<std::int64_t>(number(args[2])),
                                         std::move(assignments));
  } else if (command == "add-value" && args.size() == 4) {
    auto attribute = UUID::parse(args[2]);
    if (!attribute) return usage();
    auto value = phone.requestAddAttributeValue(*shooting, *attribute, args[3]);
    if (value) std::cout << "proposed value " << value->string() << std::endl;
    sent = value.has_value();
  } else if (command == "live-send" || command == "live-pair") {
    return sendLivePhotos(phone, *shooting, args);
  } else {
    return usage();
  }
  if (!sent) return 1;
  printFor(phone, linger);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  NetworkEndpoint endpoint{"127.0.0.1", 0};
  bool discover = false;
  ScriptedPhone::Options options;
  std::chrono::milliseconds linger = std::chrono::seconds(2);
  std::vector<std::vector<std::string>> commands(1);
  bool inCommand = false;  // options after the command word belong to the command
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--") {
      commands.emplace_back();
      continue;
    }
    if (!inCommand && arg == "--host") {
      endpoint.host = value();
    } else if (!inCommand && arg == "--port") {
      endpoint.port = static_cast<std::uint16_t>(number(value()));
    } else if (!inCommand && arg == "--discover") {
      discover = true;
    } else if (!inCommand && arg == "--device-id") {
      options.deviceID = value();
    } else if (!inCommand && arg == "--name") {
      options.deviceName = value();
    } else if (!inCommand && arg == "--person") {
      options.personID = value();
    } else if (!inCommand && arg == "--token") {
      options.pairingToken = value();
    } else if (!inCommand && arg == "--linger") {
      linger = std::chrono::milliseconds(number(value()) * 1000);
    } else {
      inCommand = true;
      commands.back().push_back(arg);
    }
  }
  for (const auto& command : commands) {
    if (command.empty()) return usage();
  }
  const bool pairing = commands.front().front() == "pair";
  if (pairing && commands.size() > 1) return usage();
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
  if (pairing) {
    const auto& args = commands.front();
    phone->sendHello(false);
    if (!printUntil(*phone, MessageType::helloAck)) return 1;
    std::string code = args.size() > 1 ? args[1] : "";
    if (code.empty()) {
      std::cout << "this phone's code: " << phone->pairingCode().value_or("?")
                << "\ncode shown on the computer: " << std::flush;
      std::getline(std::cin, code);
    }
    phone->sendPairRequest(code);
    std::cout << "waiting for the computer's user to allow the pairing" << std::endl;
    if (!printUntil(*phone, MessageType::pairResult, pairingAnswerTimeout)) return 1;
    if (auto token = phone->pairingToken()) std::cout << "token " << *token << std::endl;
    return 0;
  }
  phone->sendHello(true);
  if (!printUntil(*phone, MessageType::helloAck)) return 1;
  for (const auto& command : commands) {
    if (const int status = run(*phone, command, linger); status != 0) return status;
  }
  return 0;
}
