/*
 * Gives each refusal code its fixed identifier and localization key by using the enum value as an
 * index into one constant table.
 */
#include "Shared/Capture/APIDataQRError.hpp"

#include <array>

namespace kelmora {

namespace {

// One table row; both views point at string literals, so they stay valid for the whole run.
struct Names {
  std::string_view code;
  std::string_view key;
};

// Rows must stand in the order of APIDataQRError::Code: invalidJSON has value 1 and reads the
// second row. A code inserted in the enum needs its row at the same place, or later codes report
// their neighbour's name. With too few rows the array still compiles and the rest have empty
// names.
constexpr std::array<Names, 17> kNames = {{
    {"UNSUPPORTED_VERSION", "api.data.error.unsupported_version"},
    {"INVALID_JSON", "api.data.error.invalid_json"},
    {"MISSING_KELMORA", "api.data.error.missing_kelmora"},
    {"EMPTY_KELMORA", "api.data.error.empty_kelmora"},
    {"MISSING_CONNECTION_ID", "api.data.error.missing_connection_id"},
    {"MISSING_PATH", "api.data.error.missing_path"},
    {"MISSING_MAX_PHOTOS", "api.data.error.missing_max_photos"},
    {"MISSING_DATA", "api.data.error.missing_data"},
    {"INVALID_MAX_PHOTOS", "api.data.error.invalid_max_photos"},
    {"DATA_NOT_OBJECT", "api.data.error.data_not_object"},
    {"UNKNOWN_CONNECTION", "api.data.error.unknown_connection"},
    {"CONNECTION_DISABLED", "api.data.error.connection_disabled"},
    {"DUPLICATE_CONNECTION_ID", "api.data.error.duplicate_connection_id"},
    {"INSECURE_PATH", "api.data.error.insecure_path"},
    {"SETUP_QR_NOT_ALLOWED", "api.data.error.setup_qr_not_allowed"},
    {"CAPTURE_LIMIT_REACHED", "api.data.error.capture_limit"},
    {"INVALID_IMAGE_POLICY", "api.data.error.invalid_image_policy"},
}};

}  // namespace

std::string_view APIDataQRError::errorCode() const {
  return kNames[static_cast<std::size_t>(code)].code;
}
std::string_view APIDataQRError::localizationKey() const {
  return kNames[static_cast<std::size_t>(code)].key;
}

}  // namespace kelmora
