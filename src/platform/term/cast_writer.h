// An asciicast v2 recording (what asciinema plays back): a header line, then
// one [seconds, "o", text] line per piece of terminal output.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace trv::platform::term {

class CastWriter {
 public:
  // Creates the file and writes the header. Throws std::runtime_error with a
  // one-line reason when the file cannot be created.
  CastWriter(const std::filesystem::path& path, int width, int height, std::string_view term);
  ~CastWriter();
  CastWriter(const CastWriter&) = delete;
  CastWriter& operator=(const CastWriter&) = delete;

  // Pre: `bytes` is whole UTF-8 characters. `at` counts from the clock's zero.
  void Output(Nanos at, std::string_view bytes);

 private:
  std::FILE* file_;
};

// `text` as a JSON string literal (quotes included); bytes >= 0x80 are
// passed through, so UTF-8 stays UTF-8.
std::string JsonString(std::string_view text);

}  // namespace trv::platform::term
