// Record files (fixed-length records addressed by number, fields laid over
// one record buffer), the 2-byte integer of the data files, deletion by
// wildcard pattern, and text-record files (lines of comma-separated items).
// No operation reports failure: every failure is a FatalFileError.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dos_drives.h"

namespace trv::services {

// v as 2 bytes, two's complement, low byte first.
std::string EncodeInt16(std::int16_t v);
// The integer in the first two bytes of s; shorter: "Illegal function call".
std::int16_t DecodeInt16(std::string_view s,
                         std::source_location where = std::source_location::current());

// The fatal stop of a failed file operation, with its message.
[[noreturn]] void FatalFileError(const std::string& message,
                                 std::source_location where = std::source_location::current());

class RecordFile {
 public:
  using Field = int;  // index into the field list

  // Opens (creating when missing, never truncating) with record length L.
  RecordFile(platform::DosDrives& dos, std::string_view path, int record_length,
             std::source_location where = std::source_location::current());
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Lays the fields out from offset 0, one handle per width.
  std::vector<Field> DefineFields(const std::vector<int>& widths,
                                  std::source_location where = std::source_location::current());
  // Left-justifies `text` into the field, blank-filled, cut to its width.
  void Assign(Field field, std::string_view text);
  // Writes the buffer as record n (n >= 1). The drive table may hold it back
  // with the records that follow it (see DosDrives::Write); a failure then
  // stops the program with this call's message and location, at the latest
  // when the file is closed.
  void Write(std::int32_t n, std::source_location where = std::source_location::current());
  // Reads record n; bytes past the end of the file read as 00h.
  void Read(std::int32_t n, std::source_location where = std::source_location::current());
  std::string Value(Field field) const;
  // Closes the file; what the drive table held back of it reaches the host
  // first (a failure there is the fatal stop of the record that failed).
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Deletes every normal file matching the DOS pattern (directory part and a
// name with * and ?); none matching: "File not found".
void DeleteMatching(platform::DosDrives& dos, std::string_view pattern,
                    std::source_location where = std::source_location::current());

using TextItem = std::variant<std::string, std::int16_t>;

class TextRecordFile {
 public:
  enum class Mode { kOutput, kInput };
  TextRecordFile(platform::DosDrives& dos, std::string_view path, Mode mode,
                 std::source_location where = std::source_location::current());
  ~TextRecordFile();
  TextRecordFile(const TextRecordFile&) = delete;
  TextRecordFile& operator=(const TextRecordFile&) = delete;

  // One line: strings quoted, integers in decimal, commas between, CR LF.
  void WriteTextRecord(const std::vector<TextItem>& items,
                       std::source_location where = std::source_location::current());
  // Reads one item into each variable, by its type (string or integer).
  void ReadTextRecord(std::vector<TextItem*> variables,
                      std::source_location where = std::source_location::current());
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace trv::services
