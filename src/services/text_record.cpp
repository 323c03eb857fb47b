// Text-record files: lines of comma-separated items, strings in double
// quotes and integers in decimal, each line ended by CR LF; read back item
// by item by the rules of BASIC's INPUT #.
#include <charconv>

#include "services/fatal.h"
#include "services/record_file.h"

namespace trv::services {

using platform::DosOpenMode;

namespace {
constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr int kEnd = -1;
constexpr std::size_t kReadBlockBytes = 512;
}  // namespace

struct TextRecordFile::Impl {
  Impl(platform::DosDrives& drives, Mode file_mode) : dos(drives), mode(file_mode) {}
  platform::DosDrives& dos;
  Mode mode;
  int handle = -1;
  // Input: the block read last and the next byte in it.
  std::string block;
  std::size_t next = 0;
  std::source_location where;

  void Refill() {
    block.assign(kReadBlockBytes, '\0');
    next = 0;
    platform::DosResult got =
        AtCaller(where, [&] { return dos.Read(handle, block.data(), block.size()); });
    if (got.error != 0) FatalFileError(FileErrorMessage(got.error), where);
    block.resize(got.count);
  }
  int Peek() {
    if (next >= block.size()) Refill();
    return next < block.size() ? static_cast<unsigned char>(block[next]) : kEnd;
  }
  int Get() {
    int c = Peek();
    if (c != kEnd) ++next;
    return c;
  }
  void SkipBlanks() {
    while (Peek() == kBlank) Get();
  }
  // After an item: a comma, or a CR with one LF after it, ends it.
  void EndItem() {
    int c = Peek();
    if (c == kComma) {
      Get();
    } else if (c == kCr) {
      Get();
      if (Peek() == kLf) Get();
    }
  }

  std::string ReadString() {
    std::string value;
    if (Peek() == kQuote) {
      Get();
      for (int c = Get(); c != kQuote && c != kEnd; c = Get()) value += static_cast<char>(c);
      SkipBlanks();
      EndItem();  // any other byte starts the next item
      return value;
    }
    while (Peek() == kBlank || Peek() == kTab) Get();
    for (int c = Peek(); c != kComma && c != kCr && c != kEnd; c = Peek())
      value += static_cast<char>(Get());
    EndItem();
    value.erase(value.find_last_not_of(kBlank) + 1);
    return value;
  }

  std::int16_t ReadInteger() {
    std::string text;
    for (int c = Peek(); c != kComma && c != kBlank && c != kCr && c != kEnd; c = Peek()) {
      text += static_cast<char>(Get());
    }
    SkipBlanks();
    EndItem();
    // The leading sign and digits count, as BASIC reads a number; nothing is 0.
    std::size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    long value = 0;
    if (end > start) {
      auto [ptr, error] = std::from_chars(text.data() + start, text.data() + end, value);
      if (error != std::errc()) FatalFileError(fatal::kOverflow, where);
    }
    if (start == 1 && text[0] == '-') value = -value;
    if (value < -32768 || value > 32767) FatalFileError(fatal::kOverflow, where);
    return static_cast<std::int16_t>(value);
  }
};

TextRecordFile::TextRecordFile(platform::DosDrives& dos, std::string_view path, Mode mode,
                               std::source_location where)
    : impl_(std::make_unique<Impl>(dos, mode)) {
  platform::DosResult opened = AtCaller(where, [&] {
    if (mode == Mode::kInput) return dos.Open(path, DosOpenMode::kRead);
    if (dos.IsOpen(path)) FatalFileError(fatal::kFileAlreadyOpen, where);
    // Output: the file holds only what is written after this open.
    return dos.Open(path, DosOpenMode::kCreate);
  });
  if (opened.error != 0) FatalFileError(FileErrorMessage(opened.error), where);
  impl_->handle = opened.handle;
}

TextRecordFile::~TextRecordFile() {
  try {
    Close();
  } catch (...) {
    // The program is ending on another error; the system closes its files.
  }
}

void TextRecordFile::WriteTextRecord(const std::vector<TextItem>& items,
                                     std::source_location where) {
  if (impl_->mode != Mode::kOutput || impl_->handle < 0) FatalFileError(fatal::kBadFileMode, where);
  std::string line;
  for (const TextItem& item : items) {
    if (!line.empty()) line += kComma;
    if (const auto* text = std::get_if<std::string>(&item)) {
      line += kQuote;
      line += *text;  // no escaping: a string item holds no double quote
      line += kQuote;
    } else {
      line += std::to_string(std::get<std::int16_t>(item));
    }
  }
  line += kCr;
  line += kLf;
  // Each line goes to the file at once; Close has nothing left to write.
  platform::DosDrives& dos = impl_->dos;
  platform::DosResult written =
      AtCaller(where, [&] { return dos.Write(impl_->handle, line.data(), line.size()); });
  if (written.error != 0) FatalFileError(FileErrorMessage(written.error), where);
  if (written.count < line.size()) FatalFileError(fatal::kDiskFull, where);
}

void TextRecordFile::ReadTextRecord(std::vector<TextItem*> variables, std::source_location where) {
  if (impl_->mode != Mode::kInput || impl_->handle < 0) FatalFileError(fatal::kBadFileMode, where);
  impl_->where = where;
  for (TextItem* variable : variables) {
    impl_->SkipBlanks();
    if (impl_->Peek() == kEnd) FatalFileError(fatal::kInputPastEnd, where);
    if (std::holds_alternative<std::string>(*variable)) {
      *variable = impl_->ReadString();
    } else {
      *variable = impl_->ReadInteger();
    }
  }
}

void TextRecordFile::Close() {
  if (impl_->handle < 0) return;
  int handle = impl_->handle;
  impl_->handle = -1;
  impl_->dos.Close(handle);
}

}  // namespace trv::services
