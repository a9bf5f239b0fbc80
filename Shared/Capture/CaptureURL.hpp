#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// An absolute URL after RFC 3986, split into the parts the capture client reasons about. Parsing is
// strict: only the characters the grammar allows (no white space, no control character, no byte outside
// ASCII, every "%" followed by two hex digits), a port of at most 65535, an IP literal in brackets.
// Parts keep their percent-encoding as written; the scheme is kept lower-cased (schemes compare without
// case). A plain value; thread-safe to share.
class CaptureURL {
 public:
  // nullopt for text that is no absolute URL (no scheme, a character the grammar refuses, a bad port
  // or IP literal). No white space is trimmed.
  static std::optional<CaptureURL> parse(std::string_view text);

  // An https URL from its parts: `host` as it stands in an authority (an IP literal with its brackets),
  // `decodedPath` in plain text, every byte outside the path's own characters percent-encoded ("?", "#",
  // "%", controls and non-ASCII bytes included), so the path can never spill into a query or fragment.
  // nullopt when the result does not read back with the same host.
  static std::optional<CaptureURL> https(std::string_view host, std::optional<std::uint16_t> port,
                                         std::string_view decodedPath);

  const std::string& scheme() const { return scheme_; }
  // Present when the URL has an authority ("//"); the host may still be empty ("file:///x").
  bool hasAuthority() const { return hasAuthority_; }
  const std::string& host() const { return host_; }
  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }
  std::optional<std::uint16_t> port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The path percent-decoded (malformed escapes cannot occur: parse refuses them).
  std::string decodedPath() const;

  // The URL as text: the same characters as parsed, apart from the scheme's case.
  std::string string() const;

  bool operator==(const CaptureURL&) const = default;

 private:
  std::string scheme_;
  bool hasAuthority_ = false;
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::string host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Percent-decodes `text`; nullopt when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace kelmora
