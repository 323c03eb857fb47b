// Replays an asciicast v2 recording of the terminal output through libvterm
// and compares the bytes sent with the cells that changed: for each output
// event (one presented frame, as the terminal writes it), the cells whose
// character or colours differ from the frame before. Prints the bytes, the
// changed cells summed over the frames, and their ratio.
//
//   cast_cells_bench FILE.cast
#include <vterm.h>

#include "platform/cp437.h"
#include "platform/utf8.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The JSON string that starts at `text[at]` (a quote), decoded to UTF-8.
std::string JsonString(const std::string& text, std::size_t& at) {
  std::string out;
  auto put = [&out](unsigned cp) { trv::platform::AppendUtf8(out, cp); };
  // The index is the caller's own and is moved along during decoding, so that it ends just after
  // the closing quote.
  ++at;  // the opening quote
  while (at < text.size() && text[at] != '"') {
    char c = text[at++];
    if (c != '\\') {
      out += c;
      continue;
    }
    char e = text[at++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        unsigned cp = static_cast<unsigned>(std::stoul(text.substr(at, 4), nullptr, 16));
        at += 4;
        if (cp >= 0xD800 && cp < 0xDC00 && text.compare(at, 2, "\\u") == 0) {
          unsigned low = static_cast<unsigned>(std::stoul(text.substr(at + 2, 4), nullptr, 16));
          at += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        put(cp);
        break;
      }
      default: out += e; break;  // \" \\ \/
    }
  }
  ++at;
  return out;
}

// Finds the quoted name and parses the integer after the next colon, so "width": 80 gives 80. A
// missing name gives 0, which main rejects as a size.
int Field(const std::string& header, const char* name) {
  std::size_t at = header.find(std::string("\"") + name + "\"");
  if (at == std::string::npos) return 0;
  return std::stoi(header.substr(header.find(':', at) + 1));
}

// A cell's characters end at the first zero, so comparing stops there once both have reached it.
// Width, the four listed attributes and both colours must agree too.
bool SameCell(const VTermScreenCell& a, const VTermScreenCell& b) {
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
    if (a.chars[i] != b.chars[i]) return false;
    if (a.chars[i] == 0) break;
  }
  return a.width == b.width && a.attrs.bold == b.attrs.bold && a.attrs.blink == b.attrs.blink &&
         a.attrs.reverse == b.attrs.reverse && a.attrs.underline == b.attrs.underline &&
         vterm_color_is_equal(&a.fg, &b.fg) && vterm_color_is_equal(&a.bg, &b.bg);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cast_cells_bench FILE.cast\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::string header;
  std::getline(in, header);
  const int cols = Field(header, "width"), rows = Field(header, "height");
  if (cols <= 0 || rows <= 0) {
    std::fprintf(stderr, "cast_cells_bench: no width and height in %s\n", argv[1]);
    return 1;
  }
  VTerm* vt = vterm_new(rows, cols);
  // JsonString produces UTF-8, so the emulator has to decode its input as such.
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  std::vector<VTermScreenCell> previous(static_cast<std::size_t>(rows * cols));
  auto read_all = [&](std::vector<VTermScreenCell>& cells) {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) vterm_screen_get_cell(screen, {r, c}, &cells[r * cols + c]);
    }
  };
  // The first event is compared with the freshly reset screen, so cells it leaves blank in the
  // default colours do not count as changed.
  read_all(previous);
  std::vector<VTermScreenCell> now = previous;
  long long bytes = 0, changed = 0, frames = 0, char_bytes = 0;
  auto utf8_length = [](std::uint32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  };
  for (std::string line; std::getline(in, line);) {
    std::size_t at = line.find("\"o\"");
    if (at == std::string::npos) continue;
    // Starts the search after the three characters of the event type, so it finds the opening
    // quote of the data: in [1.5, "o", "hi"] that is the quote before hi.
    at = line.find('"', at + 3);
    const std::string data = JsonString(line, at);
    bytes += static_cast<long long>(data.size());
    // The same emulator takes every event in order, because each one only updates the screen and
    // relies on the cursor, colours and contents left by those before.
    vterm_input_write(vt, data.data(), data.size());
    read_all(now);
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (SameCell(now[i], previous[i])) continue;
      ++changed;
      // An empty cell counts as one byte, the space that would draw it. Otherwise the length of
      // its first character counts: U+2588 adds 3. The sum is the cost of the changed characters
      // alone, without cursor moves or colours.
      char_bytes += now[i].chars[0] == 0 ? 1 : utf8_length(now[i].chars[0]);
    }
    // The new frame becomes the reference without copying. The older cells left in the other
    // vector do no harm, since read_all overwrites every one before the next comparison.
    previous.swap(now);
    ++frames;
  }
  vterm_free(vt);
  // Both ratios fall back to 0 when nothing changed, which avoids dividing by zero for a recording
  // without output events.
  std::printf(
      "frames %lld bytes %lld changed_cells %lld ratio %.3f char_bytes %lld ratio_to_chars %.3f\n",
      frames, bytes, changed,
      changed ? static_cast<double>(bytes) / static_cast<double>(changed) : 0.0, char_bytes,
      char_bytes ? static_cast<double>(bytes) / static_cast<double>(char_bytes) : 0.0);
  return 0;
}
