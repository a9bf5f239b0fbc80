#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// The photos committed into a large shooting since its shooting.json was last written, one line per
// write, beside that file. Rewriting tens of megabytes of record for every burst of photos would keep
// each phone waiting for the whole record; a line holding the commits and the record's head is made
// durable in a fraction of that, and the record itself is rewritten once the burst is over. The next
// load replays what the record lacks. Each line is a record in the container encoding that holds the
// head as it was after its commits and only the photos committed (with their per-photo entries).
// Blocking file work; no lock (the store's writer is its one writer).
namespace ShootingCommitJournal {

inline constexpr std::string_view kFileName = ".kelmora-commits.json";

// The line for the commits of `photoIDs` into `session`. Takes the record's large parts aside while it
// copies the head, so `session` must not be read elsewhere meanwhile (the store's lock).
std::expected<std::string, ShootingWriteError> lineOf(LiveShootingSession& session,
                                                      std::span<const std::string> photoIDs);
// Appends `line` and makes it durable (the file, and the folder when the file is new). `begins`: the
// line is the first of a new journal, and a journal already there (one a start could not write into its
// record, or one another run left where this one cannot tell) is left as it is and nothing is appended.
[[nodiscard]] bool append(const std::filesystem::path& container, std::string_view line, bool begins);
// Before a record is written whole over lines of the journal, the journal says which record that will
// be, so that a start finding both (the process stopped after the record's rename and before the
// journal's removal, or the journal could not be removed) does not replay lines over a record newer than
// them. `holdsLines`: the record holds every line so far (their photos and a newer head); otherwise the
// record's head is newer but its photos lack the lines' (a journal this run could not read). False when
// it could not be made durable. Its own line, which a build without marks keeps aside whole.
[[nodiscard]] bool markRecord(const std::filesystem::path& container, std::string_view recordText,
                              bool holdsLines);
enum class Replay {
  none,        // there is no journal
  held,        // the record holds every line's photos: a written record already took them
  replayed,    // `session` changed
  unreadable,  // it could not be read: it stays
};
// Brings `session` up to the container's journal: every photo of a line that `session` lacks, with its
// entries, after its photos in the lines' order. `takeHead`: `session` was read from the shooting.json
// the journal extends (a start), so the last line's head is the newest and replaces its own; otherwise
// (a record this run holds and changed since) only the photos are taken. A last line cut off by a crash
// was never answered and is ignored. Where a mark names the container's shooting.json as it is, what
// came before the last such mark is taken as that mark says. A line that does not decode is skipped and
// the journal is kept aside; the lines that decode are still taken.
Replay replay(LiveShootingSession& session, const std::filesystem::path& container, bool takeHead);
// The record holds everything the journal did: it goes, and its folder is synced. A journal that cannot be
// removed is emptied instead; false when neither worked.
[[nodiscard]] bool remove(const std::filesystem::path& container);

}  // namespace ShootingCommitJournal

}  // namespace kelmora
