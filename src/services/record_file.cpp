// Placeholder until the record files are built.
#include "services/record_file.h"

#include "platform/ending.h"

namespace trv::services {

std::string EncodeInt16(std::int16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::int16_t DecodeInt16(std::string_view, std::source_location) { return 0; }
void FatalFileError(const std::string& message, std::source_location where) {
  throw FatalError(message, where);
}
struct RecordFile::Impl {};
RecordFile::RecordFile(platform::DosDrives&, std::string_view, int, std::source_location) {}
RecordFile::~RecordFile() = default;
std::vector<RecordFile::Field> RecordFile::DefineFields(const std::vector<int>&, std::source_location) {
  return {};
}
void RecordFile::Assign(Field, std::string_view) {}
void RecordFile::Write(std::int32_t, std::source_location) {}
void RecordFile::Read(std::int32_t, std::source_location) {}
std::string RecordFile::Value(Field) const { return std::string(2, '\0'); }
void RecordFile::Close() {}
void DeleteMatching(platform::DosDrives&, std::string_view, std::source_location) {}
struct TextRecordFile::Impl {};
TextRecordFile::TextRecordFile(platform::DosDrives&, std::string_view, Mode, std::source_location) {}
TextRecordFile::~TextRecordFile() = default;
void TextRecordFile::WriteTextRecord(const std::vector<TextItem>&, std::source_location) {}
void TextRecordFile::ReadTextRecord(std::vector<TextItem*>, std::source_location) {}
void TextRecordFile::Close() {}

}  // namespace trv::services
