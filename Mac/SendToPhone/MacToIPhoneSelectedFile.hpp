#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Shared/SendWire/PreparedTransfer.hpp"

namespace kelmora {

// The access that keeps one picked file readable, ended once: when the file leaves the list, after a
// completed send of it, or when the last copy goes away. Linux has no sandbox scope, so ending it only
// releases the record; the once-only rule is kept because callers count on it. Any thread.
class MacToIPhoneSecurityAccess {
 public:
  MacToIPhoneSecurityAccess(std::filesystem::path url, bool started)
      : url_(std::move(url)), started_(started) {}
  ~MacToIPhoneSecurityAccess() { stop(); }
  MacToIPhoneSecurityAccess(const MacToIPhoneSecurityAccess&) = delete;
  MacToIPhoneSecurityAccess& operator=(const MacToIPhoneSecurityAccess&) = delete;

  // Ends the access if it was started and is still open.
  void stop();
  bool isStopped() const;
  // How many times an access was really ended (0 or 1).
  int stopCount() const;

 private:
  std::filesystem::path url_;
  bool started_;
  mutable std::mutex lock_;
  bool stopped_ = false;
  int stops_ = 0;
};

// What a file was when it was picked: a send fails "source changed" when the file it opens is another
// one or was rewritten since, instead of sending a cut or mixed file as complete.
struct SourceFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = 0;
  std::timespec modified{};

  friend bool operator==(const SourceFileStamp& a, const SourceFileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
  }
};

// One file chosen for sending. Copies share the access object; the identity is `logicalID`.
struct MacToIPhoneSelectedFile {
  std::string logicalID;  // a fresh UUID; also the transfer item's logical id
  std::filesystem::path url;
  std::string filename;
  std::int64_t byteCount = 0;
  std::optional<std::string> contentTypeIdentifier;  // e.g. "public.jpeg"
  PreparedMediaItemKind itemKind = PreparedMediaItemKind::file;
  std::shared_ptr<MacToIPhoneSecurityAccess> access;
  SourceFileStamp stamp;
  // The platform's description of the content type, when it has one.
  std::optional<std::string> contentTypeDescription;

  const std::string& id() const { return logicalID; }
  // The content type's description, else the upper-cased extension, else the catalog's "File".
  std::string typeLabel() const;
};

}  // namespace kelmora
