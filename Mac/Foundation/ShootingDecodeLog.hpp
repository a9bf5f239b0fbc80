#pragma once

#include "Shared/Session/LiveShootingSessionDecoding.hpp"

// The one place a shooting file's decoding reports to: every reader of shooting.json (the store's
// load, the library listing, copies, transfers, migrations, the access cache and the locate step)
// passes this sink, so that a shooting none of them can read leaves its reason in the log. The logger
// is created once, on first use, with the reverse-domain identifier as subsystem. Any thread.
namespace kelmora::ShootingDecodeLog {

const LiveShootingSessionDecoding::LogSink& sink();

}  // namespace kelmora::ShootingDecodeLog
