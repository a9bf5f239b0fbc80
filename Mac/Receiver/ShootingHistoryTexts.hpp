#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmora {

// The session history's user-visible texts with one count, by string-catalog key
// ("shooting.history.batch.trashed %lld", "shooting.history.delete.missing"). English until the
// application's string catalog carries them; an unknown key reads as the key itself.
std::string shootingHistoryCountText(std::string_view key, std::int64_t count);

}  // namespace kelmora
