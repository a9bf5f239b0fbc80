#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// The classes of items the keychain keeps apart, as the platform keychain does.
enum class KeychainItemClass {
  privateKey,   // found by application tag
  certificate,  // found by label
  secret,       // found by service and account (the pairing-token map)
};

enum class KeychainError {
  invalidName,  // a tag, label, service or account that cannot name an item file
  unreadable,   // an item that is no regular file of ours (a symbolic link, a folder) or cannot be read
  permission,   // the folder or an item belongs to someone else, or its mode cannot be tightened
  io,           // any other failure of the file system
};

std::string_view toString(KeychainError error) noexcept;

// One stored item: its reference (the item's file name, stable while the item exists) and its bytes.
struct KeychainItem {
  std::string reference;
  std::vector<std::uint8_t> data;
};

// The user's keychain: private keys, certificates and secrets as files of mode 0600 in one folder of
// mode 0700 (by default $XDG_DATA_HOME/Kelmora/keychain), as ssh keeps its keys. There is one backend
// only, so what a program finds never depends on a desktop service running. An item is the file
// "<name>.<key|crt|secret>"; further items of the same class and name, which the identity code must
// see to refuse an unclear state, are "<name>-2.<ext>", "<name>-3.<ext>", ...
//
// Item bytes are secrets: nothing here logs them, and no call offers them other than to its caller.
// Every call reads the folder afresh. Calls are blocking and thread-safe; adds and removes of one
// process are serialised.
class Keychain {
 public:
  // Paths::dataDirectory()/"keychain", read at each call.
  static std::filesystem::path standardFolder();
  static Keychain standard() { return Keychain(standardFolder()); }

  explicit Keychain(std::filesystem::path folder) : folder_(std::move(folder)) {}
  const std::filesystem::path& folder() const { return folder_; }

  // Every item of `itemClass` under `name`, the first item first; empty when the folder or the items
  // do not exist. An item that cannot be read fails the whole query, so callers never decide on a
  // partial inventory.
  std::expected<std::vector<KeychainItem>, KeychainError> items(KeychainItemClass itemClass,
                                                                std::string_view name) const;

  // Every item of `itemClass` whatever its name, as a search over all keys of the keychain finds them.
  std::expected<std::vector<KeychainItem>, KeychainError> allItems(KeychainItemClass itemClass) const;

  struct AddResult {
    std::string reference;
    // An item of this class and name with the very same bytes was stored already; nothing was added.
    bool duplicate = false;
  };
  // Stores a new item (0600, written completely before it appears under its name, never replacing
  // another item), answered once its name is durable (the folder synced). Creates the folder with mode
  // 0700 when missing. On failure, a failed folder sync included, no new item is left.
  [[nodiscard]] std::expected<AddResult, KeychainError> add(KeychainItemClass itemClass,
                                                            std::string_view name,
                                                            const std::vector<std::uint8_t>& data);

  // Deletes the item with this reference; a missing item is no error.
  [[nodiscard]] std::expected<void, KeychainError> remove(KeychainItemClass itemClass,
                                                          std::string_view reference);
  // Deletes every item of the class under `name`.
  [[nodiscard]] std::expected<void, KeychainError> removeAll(KeychainItemClass itemClass,
                                                             std::string_view name);

  // The one secret of a service and account (nullopt when none is stored), and its atomic replacement,
  // answered once durable: a failed folder sync fails it (the new bytes may then be in place).
  std::expected<std::optional<std::vector<std::uint8_t>>, KeychainError> secret(
      std::string_view service, std::string_view account) const;
  [[nodiscard]] std::expected<void, KeychainError> setSecret(std::string_view service,
                                                             std::string_view account,
                                                             const std::vector<std::uint8_t>& data);
  [[nodiscard]] std::expected<void, KeychainError> removeSecret(std::string_view service,
                                                                std::string_view account);

  enum class AccessState { alreadyPrivate, repaired };
  // Checks that the folder and every item in it belong to this user and are no symbolic links, and
  // tightens the folder to 0700 and each item to 0600 where they are looser. Something that belongs to
  // another user fails with `permission` and is left as it is. A missing folder is already private.
  std::expected<AccessState, KeychainError> ensurePrivateAccess();

 private:
  std::expected<void, KeychainError> ensureFolder();
  std::filesystem::path folder_;
};

}  // namespace kelmora
