// ReadTextRecord on any file, and text records written and read back.
// Checks: reading any bytes ends only in values or the fatal stops a
// reader can meet ("Input past end of file", "Overflow"), never a crash, a
// hang or a sanitizer report; strings without a double quote and 16-bit
// integers written with WriteTextRecord read back as they were written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/ending.h"
#include "host/media/media.h"
#include "platform/dos_drives.h"
#include "services/record_file.h"

namespace {

namespace fs = std::filesystem;
using trv::services::TextItem;
using trv::services::TextRecordFile;

struct Folder {
  Folder() : path(fs::temp_directory_path() / ("trv-fuzz-text-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

const fs::path& TheFolder() {
  static Folder folder;
  return folder.path;
}

bool ReaderEnding(const trv::FatalError& fatal) {
  return std::strcmp(fatal.what(), "Input past end of file") == 0 ||
         std::strcmp(fatal.what(), "Overflow") == 0;
}

// Reads items of the types that `kinds` picks (bit set: integer) in calls
// of one to four items, until the file gives out.
void ReadAll(trv::platform::DosDrives& dos, std::uint64_t kinds, std::size_t file_size) {
  TextRecordFile in(dos, "C:\\IN.TXT", TextRecordFile::Mode::kInput);
  std::size_t item = 0;
  try {
    // Every item consumes at least one byte, so a file of n bytes gives at
    // most n items before the read past its end.
    for (int call = 0; call <= static_cast<int>(file_size) + 1; ++call) {
      std::vector<TextItem> values(1 + (call % 4));
      std::vector<TextItem*> pointers;
      for (TextItem& value : values) {
        if ((kinds >> (item++ % 64)) & 1) value = std::int16_t{0};
        pointers.push_back(&value);
      }
      in.ReadTextRecord(pointers);
      for (const TextItem& value : values) {
        if (const auto* text = std::get_if<std::string>(&value); text && text->size() > file_size) {
          std::abort();
        }
      }
    }
    std::abort();  // more items than bytes
  } catch (const trv::FatalError& fatal) {
    if (!ReaderEnding(fatal)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& folder = TheFolder();
  FuzzedDataProvider provider(data, size);
  trv::platform::DosDrives dos;
  trv::host::media::Media media;
  media.MountFixed(dos, 'C', {folder}, false);

  if (provider.ConsumeBool()) {
    // Any bytes as a text-record file.
    const std::uint64_t kinds = provider.ConsumeIntegral<std::uint64_t>();
    const std::string bytes = provider.ConsumeRemainingBytesAsString();
    std::ofstream(folder / "IN.TXT", std::ios::binary | std::ios::trunc) << bytes;
    ReadAll(dos, kinds, bytes.size());
    return 0;
  }

  // Lines of items written, then read back in the same order and types.
  std::vector<std::vector<TextItem>> lines;
  while (provider.remaining_bytes() > 0 && lines.size() < 8) {
    std::vector<TextItem> line;
    const int count = provider.ConsumeIntegralInRange(1, 6);
    for (int i = 0; i < count; ++i) {
      if (provider.ConsumeBool()) {
        line.emplace_back(provider.ConsumeIntegral<std::int16_t>());
      } else {
        std::string text = provider.ConsumeRandomLengthString(40);
        std::erase(text, '"');  // a string item holds no double quote
        line.emplace_back(std::move(text));
      }
    }
    lines.push_back(std::move(line));
  }
  {
    TextRecordFile out(dos, "C:\\IN.TXT", TextRecordFile::Mode::kOutput);
    for (const auto& line : lines) out.WriteTextRecord(line);
    out.Close();
  }
  TextRecordFile in(dos, "C:\\IN.TXT", TextRecordFile::Mode::kInput);
  for (const auto& line : lines) {
    std::vector<TextItem> values;
    for (const TextItem& item : line) {
      values.emplace_back(std::holds_alternative<std::string>(item) ? TextItem{std::string()}
                                                                    : TextItem{std::int16_t{0}});
    }
    std::vector<TextItem*> pointers;
    for (TextItem& value : values) pointers.push_back(&value);
    in.ReadTextRecord(pointers);
    if (values != line) std::abort();
  }
  return 0;
}
