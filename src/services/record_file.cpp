// Record files: fixed-length records addressed by number, with fields laid
// over one record buffer; the 2-byte integer; deletion by pattern.
#include "services/record_file.h"

#include <algorithm>

#include "services/fatal.h"

namespace trv::services {

using platform::DosOpenMode;

std::string EncodeInt16(std::int16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::int16_t DecodeInt16(std::string_view s, std::source_location where) {
  if (s.size() < 2) FatalFileError(fatal::kIllegalFunctionCall, where);
  auto low = static_cast<unsigned char>(s[0]);
  auto high = static_cast<unsigned char>(s[1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

struct RecordFile::Impl {
  explicit Impl(platform::DosDrives& drives) : dos(drives) {}
  platform::DosDrives& dos;
  int handle = -1;
  std::size_t length = 0;
  std::string buffer;  // Invariant: buffer.size() == length
  struct Span {
    std::size_t offset;
    std::size_t width;
  };
  std::vector<Span> fields;

  // The byte where record n starts; "Bad record number" below 1 or beyond 32 bits.
  std::uint32_t Position(std::int32_t n, std::source_location where) const {
    if (n < 1) FatalFileError(fatal::kBadRecordNumber, where);
    std::uint64_t position = static_cast<std::uint64_t>(n - 1) * length;
    if (position > 0xFFFFFFFFu) FatalFileError(fatal::kBadRecordNumber, where);
    return static_cast<std::uint32_t>(position);
  }
};

RecordFile::RecordFile(platform::DosDrives& dos, std::string_view path, int record_length,
                       std::source_location where)
    : impl_(std::make_unique<Impl>(dos)) {
  if (record_length < 1) FatalFileError(fatal::kIllegalFunctionCall, where);
  impl_->length = static_cast<std::size_t>(record_length);
  impl_->buffer.assign(impl_->length, '\0');
  // Opening never truncates: an existing file keeps every byte.
  platform::DosResult opened =
      AtCaller(where, [&] { return dos.Open(path, DosOpenMode::kReadWriteCreate); });
  if (opened.error != 0) FatalFileError(FileErrorMessage(opened.error), where);
  impl_->handle = opened.handle;
}

RecordFile::~RecordFile() {
  try {
    Close();
  } catch (...) {
    // The program is ending on another error; the system closes its files.
  }
}

std::vector<RecordFile::Field> RecordFile::DefineFields(const std::vector<int>& widths,
                                                        std::source_location where) {
  std::vector<Impl::Span> fields;
  std::vector<Field> handles;
  std::size_t offset = 0;
  for (int width : widths) {
    if (width < 0) FatalFileError(fatal::kIllegalFunctionCall, where);
    fields.push_back({offset, static_cast<std::size_t>(width)});
    handles.push_back(static_cast<Field>(handles.size()));
    offset += static_cast<std::size_t>(width);
    if (offset > impl_->length) FatalFileError(fatal::kFieldOverflow, where);
  }
  impl_->fields = std::move(fields);
  return handles;
}

void RecordFile::Assign(Field field, std::string_view text) {
  const Impl::Span& span = impl_->fields.at(static_cast<std::size_t>(field));
  std::size_t kept = std::min(text.size(), span.width);
  impl_->buffer.replace(span.offset, kept, text.substr(0, kept));
  std::fill_n(impl_->buffer.begin() + static_cast<long>(span.offset + kept), span.width - kept,
              ' ');
}

void RecordFile::Write(std::int32_t n, std::source_location where) {
  std::uint32_t position = impl_->Position(n, where);
  platform::DosDrives& dos = impl_->dos;
  // The drive table may hold the record back; if it fails on its way to the
  // host, it stops the program as it would here (AtCaller makes the stop).
  const platform::WriteOrigin origin{where};
  platform::DosResult written = AtCaller(where, [&] {
    int error = dos.Seek(impl_->handle, position);
    if (error != 0) return platform::DosResult{error};
    return dos.Write(impl_->handle, impl_->buffer.data(), impl_->length, &origin);
  });
  if (written.error != 0) FatalFileError(FileErrorMessage(written.error), where);
  if (written.count < impl_->length) FatalFileError(fatal::kDiskFull, where);
}

void RecordFile::Read(std::int32_t n, std::source_location where) {
  std::uint32_t position = impl_->Position(n, where);
  platform::DosDrives& dos = impl_->dos;
  platform::DosResult got = AtCaller(where, [&] {
    int error = dos.Seek(impl_->handle, position);
    if (error != 0) return platform::DosResult{error};
    return dos.Read(impl_->handle, impl_->buffer.data(), impl_->length);
  });
  if (got.error != 0) FatalFileError(FileErrorMessage(got.error), where);
  // Past the end of the file a record reads as zero bytes.
  std::fill(impl_->buffer.begin() + static_cast<long>(got.count), impl_->buffer.end(), '\0');
}

std::string RecordFile::Value(Field field) const {
  const Impl::Span& span = impl_->fields.at(static_cast<std::size_t>(field));
  return impl_->buffer.substr(span.offset, span.width);
}

void RecordFile::Close() {
  if (impl_->handle < 0) return;
  int handle = impl_->handle;
  impl_->handle = -1;
  // What the drive table held back of the file goes out here.
  WithHeldWrites([&] { impl_->dos.Close(handle); });
}

void DeleteMatching(platform::DosDrives& dos, std::string_view pattern,
                    std::source_location where) {
  AtCaller(where, [&] {
    std::vector<platform::DosDirEntry> found;
    // Normal files only: no hidden, system or directory entries are asked for.
    if (dos.Search(pattern, 0, found) != 0) FatalFileError(fatal::kFileNotFound, where);
    std::string_view text = pattern.substr(0, pattern.find('\0'));
    std::size_t cut = text.find_last_of("\\/");
    std::string dir(cut != std::string_view::npos          ? text.substr(0, cut + 1)
                    : (text.size() >= 2 && text[1] == ':') ? text.substr(0, 2)
                                                           : std::string_view());
    for (const auto& entry : found) {
      std::string path = dir + entry.name;
      if (dos.IsOpen(path)) FatalFileError(fatal::kFileAlreadyOpen, where);
      int error = dos.Delete(path);
      if (error != 0) FatalFileError(FileErrorMessage(error), where);
    }
  });
}

}  // namespace trv::services
