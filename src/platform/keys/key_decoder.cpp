#include "platform/keys/key_decoder.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace trv::platform {
namespace {

// PC keyboard modifier bits as terminals encode them: parameter = 1 + bits.
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;

// The result of decoding one sequence at the front of the bytes.
struct Step {
  bool complete = false;  // false: more bytes are needed
  std::size_t length = 0;
  std::optional<DecodedInput> input;  // nothing: the bytes mean no key
};

DecodedInput Plain(std::uint8_t ch, std::uint8_t scan_code) { return {Key{ch, scan_code}}; }
DecodedInput NoChar(std::uint8_t scan_code) { return {Key{0, scan_code}}; }

// Function key n (1-12) with modifiers, as the PC reports it: F1-F10 at
// 3Bh-44h, shifted from 54h, with Ctrl from 5Eh, with Alt from 68h; F11 and
// F12 at 85h/86h, 87h/88h, 89h/8Ah, 8Bh/8Ch. Ctrl-F4 is the disk swap.
DecodedInput FunctionKey(int n, int mods) {
  if (n == 4 && (mods & kModCtrl)) return {Key{}, HostAction::kNextDisk};
  if (n <= 10) {
    int base = scan::kF1;
    if (mods & kModAlt) base = 0x68;
    else if (mods & kModCtrl) base = 0x5E;
    else if (mods & kModShift) base = 0x54;
    return NoChar(static_cast<std::uint8_t>(base + n - 1));
  }
  int base = scan::kF11;
  if (mods & kModAlt) base = 0x8B;
  else if (mods & kModCtrl) base = 0x89;
  else if (mods & kModShift) base = 0x87;
  return NoChar(static_cast<std::uint8_t>(base + n - 11));
}

// A single byte typed on its own (not inside a sequence).
std::optional<DecodedInput> ByteKey(std::uint8_t b) {
  switch (b) {
    case 3: return DecodedInput{Key{}, HostAction::kInterrupt};
    case 26: return DecodedInput{Key{}, HostAction::kSuspend};
    case 13: return Plain(13, scan::kEnter);
    case 10: return Plain(10, scan::kEnter);  // Ctrl-Enter on the PC
    case 9: return Plain(9, scan::kTab);
    case 8:
    case 127: return Plain(8, scan::kBackspace);
    case 27: return Plain(27, scan::kEsc);
    case 0: return std::nullopt;  // Ctrl-Space / Ctrl-@: no character
    default: return Plain(b, ScanCodeOf(b));
  }
}

// Parameters "1;5" -> {1, 5}; empty fields count as 0 (default).
std::vector<int> Params(std::string_view text) {
  std::vector<int> params{0};
  for (char c : text) {
    if (c == ';' || c == ':') {
      params.push_back(0);
    } else if (c >= '0' && c <= '9') {
      params.back() = params.back() * 10 + (c - '0');
      if (params.back() > 100000) params.back() = 100000;
    }
  }
  return params;
}

int Mods(const std::vector<int>& params, std::size_t index) {
  if (index >= params.size() || params[index] < 1) return 0;
  return params[index] - 1;
}

// The key of a letter-final sequence (CSI or SS3): arrows, Home/End, F1-F4.
std::optional<DecodedInput> FinalKey(char final_byte, int mods) {
  switch (final_byte) {
    case 'A': return NoChar(scan::kUp);
    case 'B': return NoChar(scan::kDown);
    case 'C': return NoChar(scan::kRight);
    case 'D': return NoChar(scan::kLeft);
    case 'H': return NoChar(scan::kHome);
    case 'F': return NoChar(scan::kEnd);
    case 'P': return FunctionKey(1, mods);
    case 'Q': return FunctionKey(2, mods);
    case 'R': return FunctionKey(3, mods);
    case 'S': return FunctionKey(4, mods);
    case 'Z': return NoChar(scan::kTab);  // Shift-Tab: character 0, scan 0Fh
    default: return std::nullopt;
  }
}

// vt220 "CSI n ~" keys (rxvt ends them with ^ for Ctrl, $ for Shift or @
// for both), by n: the editing keys (with their VT220 and
// rxvt numbers), F1-F12 as xterm numbers them (the gaps at 16, 22 and 27
// are as it leaves them), and rxvt's shifted F11/F12 and beyond, which are
// F1-F10 with Shift on the PC.
struct TildeRow {
  int first, last;    // the numbers n of the row
  std::uint8_t scan;  // an editing key; 0: a function key
  int function_base;  // the function key is n - function_base
  int extra_mods;     // modifiers the row adds (rxvt's Shift)
};
constexpr TildeRow kTildeKeys[] = {
    {1, 1, scan::kHome, 0, 0},  {7, 7, scan::kHome, 0, 0},  {2, 2, scan::kIns, 0, 0},
    {3, 3, scan::kDel, 0, 0},   {4, 4, scan::kEnd, 0, 0},   {8, 8, scan::kEnd, 0, 0},
    {5, 5, scan::kPgUp, 0, 0},  {6, 6, scan::kPgDn, 0, 0},  {11, 15, 0, 10, 0},
    {17, 21, 0, 11, 0},         {23, 24, 0, 12, 0},         {25, 26, 0, 22, kModShift},
    {28, 29, 0, 23, kModShift}, {31, 34, 0, 24, kModShift},
};

std::optional<DecodedInput> TildeKey(int n, int mods) {
  for (const TildeRow& row : kTildeKeys) {
    if (n < row.first || n > row.last) continue;
    if (row.scan != 0) return NoChar(row.scan);
    return FunctionKey(n - row.function_base, mods | row.extra_mods);
  }
  return std::nullopt;
}

// ESC [ ... at the front of `b` (b[0] = ESC, b[1] = '[').
Step DecodeCsi(std::string_view b) {
  // Linux console F1-F5: ESC [ [ A..E.
  if (b.size() >= 3 && b[2] == '[') {
    if (b.size() < 4) return {};
    char f = b[3];
    if (f >= 'A' && f <= 'E') return {true, 4, FunctionKey(f - 'A' + 1, 0)};
    return {true, 4, std::nullopt};
  }
  std::size_t i = 2;
  while (i < b.size() && static_cast<unsigned char>(b[i]) >= 0x20 &&
         static_cast<unsigned char>(b[i]) <= 0x3F) {
    ++i;
  }
  if (i >= b.size()) return {};
  unsigned char final_byte = static_cast<unsigned char>(b[i]);
  std::size_t length = i + 1;
  if (final_byte < 0x40 || final_byte > 0x7E) {
    // Not a well-formed sequence: the bytes so far mean nothing.
    return {true, i, std::nullopt};
  }
  std::string_view body = b.substr(2, i - 2);
  if (!body.empty() && (body[0] == '<' || body[0] == '?' || body[0] == '>' || body[0] == '=')) {
    return {true, length, std::nullopt};  // reports (mouse, modes), never keys
  }
  std::vector<int> params = Params(body);
  switch (final_byte) {
    case '~': {
      // xterm modifyOtherKeys: CSI 27 ; mods ; code ~ is the character code.
      if (params[0] == 27 && params.size() >= 3) {
        int code = params[2];
        if (code > 0 && code < 0x80) {
          return {true, length, ByteKey(static_cast<std::uint8_t>(code))};
        }
        return {true, length, std::nullopt};
      }
      return {true, length, TildeKey(params[0], Mods(params, 1))};
    }
    case '^': return {true, length, TildeKey(params[0], kModCtrl)};
    case '$': return {true, length, TildeKey(params[0], kModShift)};
    case '@': return {true, length, TildeKey(params[0], kModCtrl | kModShift)};
    case 'u': {
      // "CSI code ; mods u" (fixterms / kitty): the character code.
      int code = params[0];
      if (code > 0 && code < 0x80) return {true, length, ByteKey(static_cast<std::uint8_t>(code))};
      return {true, length, std::nullopt};
    }
    default: return {true, length, FinalKey(static_cast<char>(final_byte), Mods(params, 1))};
  }
}

// ESC O ... at the front of `b`: SS3, the application-mode cursor keys,
// F1-F4 and the keypad; some terminals put modifiers in between (ESC O 5 S).
Step DecodeSs3(std::string_view b) {
  std::size_t i = 2;
  while (i < b.size() && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) ++i;
  if (i >= b.size()) return {};
  char f = b[i];
  std::size_t length = i + 1;
  std::vector<int> params = Params(b.substr(2, i - 2));
  int mods = params.size() >= 2 ? Mods(params, 1) : Mods(params, 0);
  if (f == 'M') return {true, length, Plain(13, scan::kEnter)};
  // The keypad in application mode: ESC O p .. y are 0 .. 9, and its signs.
  if (f >= 'p' && f <= 'y') {
    auto digit = static_cast<std::uint8_t>('0' + (f - 'p'));
    return {true, length, Plain(digit, ScanCodeOf(digit))};
  }
  switch (f) {
    case 'j': return {true, length, Plain('*', 0x37)};
    case 'k': return {true, length, Plain('+', 0x4E)};
    case 'm': return {true, length, Plain('-', 0x4A)};
    case 'n': return {true, length, Plain('.', 0x53)};
    case 'o': return {true, length, Plain('/', 0x35)};
    default: break;
  }
  if (static_cast<unsigned char>(f) < 0x40 || static_cast<unsigned char>(f) > 0x7E) {
    return {true, i, std::nullopt};
  }
  return {true, length, FinalKey(f, mods)};
}

// A UTF-8 character at the front of `b` (b[0] >= 0x80). A broken one is
// dropped, as far as it came; one not yet complete waits for its rest.
Step Utf8Key(std::string_view b) {
  const Utf8Char c = DecodeUtf8(b);
  if (c.status == Utf8Char::kIncomplete) return {};
  if (c.status == Utf8Char::kMalformed) return {true, c.length, std::nullopt};
  auto byte = UnicodeToCp437(c.code_point);
  if (!byte) return {true, c.length, std::nullopt};
  return {true, c.length, Plain(*byte, 0)};
}

}  // namespace

std::uint8_t ScanCodeOf(std::uint8_t ch) {
  // Rows of the US PC keyboard, unshifted and shifted, with their first code.
  struct Row {
    std::string_view lower, upper;
    std::uint8_t first;
  };
  static constexpr Row kRows[] = {
      {"1234567890-=", "!@#$%^&*()_+", 0x02},
      {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
      {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
  };
  if (ch == ' ') return 0x39;
  if (ch >= 1 && ch <= 26) ch = static_cast<std::uint8_t>('a' + ch - 1);  // Ctrl-letter
  for (const Row& row : kRows) {
    for (std::size_t i = 0; i < row.lower.size(); ++i) {
      if (row.lower[i] == static_cast<char>(ch) || row.upper[i] == static_cast<char>(ch)) {
        return static_cast<std::uint8_t>(row.first + i);
      }
    }
  }
  return 0;
}

void KeyDecoder::Feed(std::string_view bytes, Nanos now, std::vector<DecodedInput>& out) {
  if (bytes.empty()) return;
  if (pending_.empty()) pending_since_ = now;
  pending_.append(bytes);
  Decode(false, out);
  // What is left waits from the time its last bytes came.
  if (!pending_.empty()) pending_since_ = now;
}

void KeyDecoder::Expire(Nanos now, std::vector<DecodedInput>& out) {
  if (pending_.empty() || now - pending_since_ < kEscDelay) return;
  Decode(true, out);
}

std::optional<Nanos> KeyDecoder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return pending_since_ + kEscDelay;
}

void KeyDecoder::Decode(bool expired, std::vector<DecodedInput>& out) {
  std::size_t pos = 0;
  std::string_view b = pending_;
  while (pos < b.size()) {
    std::string_view rest = b.substr(pos);
    auto lead = static_cast<unsigned char>(rest[0]);
    Step step;
    if (lead == 0x1B) {
      if (rest.size() == 1) {
        step = {};  // Esc alone: wait for what may follow
      } else if (rest[1] == '[') {
        step = DecodeCsi(rest);
      } else if (rest[1] == 'O') {
        step = DecodeSs3(rest);
      } else if (rest[1] == 0x1B) {
        step = {true, 1, ByteKey(27)};  // Esc Esc: the first is a lone Esc
      } else {
        // Esc then a key is Alt with that key (the terminal's meta prefix):
        // on the PC, Alt-letter has character 0 and the letter's scan code.
        Step inner;
        auto next = static_cast<unsigned char>(rest[1]);
        if (next >= 0x80) {
          inner = Utf8Key(rest.substr(1));
          if (inner.complete) step = {true, 1 + inner.length, std::nullopt};
        } else if (next < 0x20 || next == 0x7F) {
          step = {true, 1, ByteKey(27)};  // Esc, then a control key of its own
        } else {
          std::uint8_t code = ScanCodeOf(next);
          step = {true, 2, code != 0 ? std::optional(NoChar(code)) : std::nullopt};
        }
      }
      if (!step.complete && expired) step = {true, 1, ByteKey(27)};
    } else if (lead >= 0x80) {
      step = Utf8Key(rest);
      if (!step.complete && expired) step = {true, rest.size(), std::nullopt};
    } else {
      step = {true, 1, ByteKey(lead)};
    }
    if (!step.complete) break;
    if (step.input) out.push_back(*step.input);
    pos += step.length;
    // After an expired Esc the rest is decoded afresh, not forced.
    expired = false;
  }
  pending_.erase(0, pos);
}

}  // namespace trv::platform
