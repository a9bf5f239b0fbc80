/*
 * Converts four destination enums to their raw text and back. Each enum has one table that serves
 * both directions, so the two spellings cannot drift apart, and the lookups are left to enumName
 * and enumFromName. MacDestinationVariant also uses its table for JSON.
 */
#include "Shared/Folders/DestinationConfiguration.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {

// A new enumerator needs a row here: without one, rawValue gives empty text and no text can be
// turned back into that case. The same holds for the three tables below.
constexpr EnumName<DestinationConfigurationWorkflow> kWorkflows[] = {
    {DestinationConfigurationWorkflow::shooting, "shooting"},
    {DestinationConfigurationWorkflow::manual, "manual"},
    {DestinationConfigurationWorkflow::documentation, "documentation"},
    {DestinationConfigurationWorkflow::shareExtension, "shareExtension"}};
constexpr EnumName<DestinationFilesPickerMode> kPickerModes[] = {
    {DestinationFilesPickerMode::filesFolderPickerSession, "filesFolderPickerSession"},
    {DestinationFilesPickerMode::shareExtensionExport, "shareExtensionExport"}};
constexpr EnumName<MacDestinationVariant> kVariants[] = {
    {MacDestinationVariant::folder, "folder"}, {MacDestinationVariant::existingShooting, "existingShooting"}};
constexpr EnumName<DestinationConfigurationBlock> kBlocks[] = {
    {DestinationConfigurationBlock::incomplete, "incomplete"},
    {DestinationConfigurationBlock::unsupportedKind, "unsupportedKind"}};

}  // namespace

std::string_view rawValue(DestinationConfigurationWorkflow value) {
  return enumName(kWorkflows, value).value_or("");
}
std::string_view rawValue(DestinationFilesPickerMode value) {
  return enumName(kPickerModes, value).value_or("");
}
std::string_view rawValue(MacDestinationVariant value) {
  return enumName(kVariants, value).value_or("");
}
std::string_view rawValue(DestinationConfigurationBlock value) {
  return enumName(kBlocks, value).value_or("");
}

std::optional<DestinationConfigurationWorkflow> destinationConfigurationWorkflowFromRaw(
    std::string_view text) {
  return enumFromName(kWorkflows, text);
}
std::optional<DestinationFilesPickerMode> destinationFilesPickerModeFromRaw(std::string_view text) {
  return enumFromName(kPickerModes, text);
}
std::optional<MacDestinationVariant> macDestinationVariantFromRaw(std::string_view text) {
  return enumFromName(kVariants, text);
}
std::optional<DestinationConfigurationBlock> destinationConfigurationBlockFromRaw(std::string_view text) {
  return enumFromName(kBlocks, text);
}

// The JSON form shares kVariants with rawValue, so changing a spelling there also changes the JSON
// text and which stored values still decode.
KELMORA_JSON_ENUM(MacDestinationVariant, kVariants)

}  // namespace kelmora
