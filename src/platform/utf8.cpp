/*
 * Encodes code points as UTF-8, decodes one character at a time, and makes text printable by
 * escaping. No function keeps state between calls: whoever decodes a longer text drops the used
 * bytes and calls again, as EscapeControls does, choosing by the returned status between copying
 * and escaping.
 */
#include "platform/utf8.h"

namespace trv::platform {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: the top bits, 3, go into the lead byte and the low six, 29 hex, into
    // the continuation byte.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

Utf8Char DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length;
  char32_t cp;
  if (lead < 0x80) {
    return {Utf8Char::kComplete, 1, lead};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return {Utf8Char::kMalformed, 1, 0};  // not a lead byte
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {Utf8Char::kIncomplete, 0, 0};
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The offending byte is not counted, so it can start the next character: E2 41 gives length 1
    // and leaves the 41 to be read as A.
    if ((c & 0xC0) != 0x80) return {Utf8Char::kMalformed, i, 0};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {Utf8Char::kComplete, length, cp};
}

std::string EscapeControls(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  auto escape = [&](std::string_view bytes) {
    for (char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  };
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8(text);
    if (c.status != Utf8Char::kComplete) {
      escape(text.substr(0, 1));  // a stray or cut-short byte, one at a time
      // One byte goes even when the decoder reports more; its continuation bytes then fail as lead
      // bytes and are escaped in turn.
      text.remove_prefix(1);
      continue;
    }
    const std::string_view bytes = text.substr(0, c.length);
    const bool control = c.code_point < 0x20 || (c.code_point >= 0x7F && c.code_point < 0xA0);
    if (control) {
      // A C1 control is two bytes long and both are escaped: U+009B becomes \xc2\x9b.
      escape(bytes);
    } else {
      out += bytes;
    }
    text.remove_prefix(c.length);
  }
  return out;
}

}  // namespace trv::platform
