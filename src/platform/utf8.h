// UTF-8, the host's encoding of text: the one encoder and decoder that the
// terminal, the screen dumps, the key decoder, the key scripts and the
// splash's artwork share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trv::platform {

// Appends `code_point` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

struct Utf8Char {
  enum Status { kComplete, kIncomplete, kMalformed };
  Status status = kMalformed;
  // kComplete: the character's bytes. kMalformed: the bytes to drop (the
  // lead byte and the continuation bytes before the one that broke it; at
  // least 1). kIncomplete: 0 (the bytes so far are a character's start).
  std::size_t length = 0;
  char32_t code_point = 0;  // kComplete only
};

// The character at the front of `bytes`. Pre: `bytes` is not empty.
// Lead bytes 00-7F, C2-DF, E0-EF and F0-F4, followed by their continuation
// bytes (80-BF), make a character; any other lead byte is malformed.
Utf8Char DecodeUtf8(std::string_view bytes);

// `text` as it may be written to a terminal when it repeats what a user
// gave (an argument, a file name, an environment variable): every control
// character (C0, DEL and the C1 range U+0080-U+009F) and every byte that is
// not part of a UTF-8 character is shown as \xNN (lower-case hex), so no
// escape sequence or bell of the user's text reaches the terminal. Printable
// UTF-8, backslashes included, stays as it is.
std::string EscapeControls(std::string_view text);

}  // namespace trv::platform
