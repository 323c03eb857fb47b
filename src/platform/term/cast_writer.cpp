/*
 * Writes the header on construction, then appends one event line per non-empty Output call; the
 * TERM name and the output bytes both pass through JsonString.
 */
#include "platform/term/cast_writer.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace trv::platform::term {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

CastWriter::CastWriter(const std::filesystem::path& path, int width, int height,
                       std::string_view term)
    : file_(std::fopen(path.c_str(), "w")) {
  if (!file_) {
    throw std::runtime_error("cannot create recording " + path.string() + ": " +
                             std::strerror(errno));
  }
  std::fprintf(file_,
               "{\"version\": 2, \"width\": %d, \"height\": %d, \"timestamp\": %lld, "
               "\"env\": {\"TERM\": %s}}\n",
               width, height, static_cast<long long>(std::time(nullptr)), JsonString(term).c_str());
}

CastWriter::~CastWriter() { std::fclose(file_); }

void CastWriter::Output(Nanos at, std::string_view bytes) {
  if (bytes.empty()) return;
  // Nanoseconds become seconds, so 1500000000 is written as 1.500000.
  std::fprintf(file_, "[%.6f, \"o\", %s]\n", static_cast<double>(at.count()) / 1e9,
               JsonString(bytes).c_str());
  // Each event leaves the stdio buffer at once, so a run that dies later keeps it.
  std::fflush(file_);
}

}  // namespace trv::platform::term
