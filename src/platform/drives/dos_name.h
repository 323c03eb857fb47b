// DOS names and paths as the drive table reads them: the characters before
// the first NUL, an optional drive prefix, backslash or slash separators,
// `.` and `..`, upper-case 8.3 names, DOS's wildcard match, and the packed
// date and time.
#pragma once

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/volume.h"

namespace trv::platform::dos {

// The characters before the first NUL, or the whole text.
std::string_view BeforeNul(std::string_view text);

// `name` in DOS's upper-case 8.3 form ("readme.txt" -> "README.TXT",
// "NAME." -> "NAME"), or nothing when it is no valid 8.3 name: 1 to 8
// characters, optionally a dot and 0 to 3 more; letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~. Bytes above 7Fh are refused so that a
// DOS name and the host name made from it are the same bytes.
// Used both for names in DOS paths and for host names (a host name that is
// not a valid 8.3 name does not exist for DOS).
std::optional<std::string> NormalName(std::string_view name);

// The 11-character name-and-extension form DOS compares in a directory
// search (as file control blocks hold it): "A.IDX" -> "A       IDX". For a
// pattern, `*` fills the rest of its part with `?`, characters after it in
// that part are ignored, and a pattern without a dot has a blank extension
// (so "*" matches only names without an extension, as on DOS).
std::array<char, 11> FcbForm(std::string_view name_or_pattern);
// Whether the 8.3 name matches the pattern ('?' matches any character,
// blank padding included).
bool FcbMatches(const std::array<char, 11>& pattern, std::string_view name);

// A DOS path split up: the drive letter it names (0 when none), whether it
// starts at the root, and its components as written.
struct SplitPath {
  char drive_letter = 0;
  bool absolute = false;
  std::vector<std::string_view> components;
};
// Pre: `text` holds no NUL.
SplitPath SplitDosPath(std::string_view text);

// Applies `components` to `base` (`.` stays, `..` goes up): the upper-case
// parts, or a DOS error code (3: `..` past the root, an invalid name on the
// way; 2: the last name invalid). When `wildcard_last` is set, the last
// component is left out of `parts` and returned in `last` unchecked.
int ApplyComponents(const DosParts& base, const std::vector<std::string_view>& components,
                    bool wildcard_last, DosParts& parts, std::string& last);

// "GAMES\FLIGHT" for {"GAMES", "FLIGHT"}; "" for the root.
std::string JoinParts(const DosParts& parts);

// Host time <-> DOS stamp, in local time, two-second steps. Times before
// 1980 give 1 January 1980 00:00:00, after 2107 the last stamp of 2107.
DosStamp StampFromTime(std::time_t time);
std::time_t TimeFromStamp(DosStamp stamp);

}  // namespace trv::platform::dos
