/*
 * Turns DOS path text into upper-case 8.3 components and back, matches search patterns, and packs
 * and unpacks file stamps. The drive table cuts a path at its NUL, splits it, then applies the
 * components to the root or the drive's current directory, where each name is normalised. In a
 * search the last component stays raw and goes through the blank-padded 11-character form instead.
 * Nothing here keeps state or touches a disk.
 */
#include "platform/drives/dos_name.h"

#include <algorithm>

#include "core/ascii.h"

namespace trv::platform::dos {

std::string_view BeforeNul(std::string_view text) {
  auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

namespace {

// The dot is not accepted, so "A.B.C" fails in NormalName: its extension "B.C" fits in three
// characters but holds a dot.
bool IsNameChar(unsigned char c) {
  if (IsAsciiLetter(static_cast<char>(c)) || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// A trailing dot is dropped ("readme." becomes "README"), while ".X" is refused because its base
// is empty.
std::optional<std::string> NormalName(std::string_view name) {
  auto dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  std::string result;
  for (char c : base) {
    if (!IsNameChar(static_cast<unsigned char>(c))) return std::nullopt;
    result += AsciiUpper(c);
  }
  if (!ext.empty()) {
    result += '.';
    for (char c : ext) {
      if (!IsNameChar(static_cast<unsigned char>(c))) return std::nullopt;
      result += AsciiUpper(c);
    }
  }
  return result;
}

std::array<char, 11> FcbForm(std::string_view text) {
  std::array<char, 11> form;
  form.fill(' ');
  auto dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  auto fill = [&form](std::string_view part, std::size_t start, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(form.begin() + static_cast<long>(start + i),
                  form.begin() + static_cast<long>(start + width), '?');
        return;
      }
      form[start + i] = AsciiUpper(part[i]);
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return form;
}

// A '?' also matches the padding blank, so "A?.TXT" finds "A.TXT". "*" alone leaves the extension
// blank and finds only names without one.
bool FcbMatches(const std::array<char, 11>& pattern, std::string_view name) {
  std::array<char, 11> form = FcbForm(name);
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != form[i]) return false;
  }
  return true;
}

// The components are views into `text`, which must outlive the result. The drive letter is not
// range-checked here; Resolve does that.
SplitPath SplitDosPath(std::string_view text) {
  SplitPath split;
  if (text.size() >= 2 && text[1] == ':') {
    split.drive_letter = AsciiUpper(text[0]);
    text.remove_prefix(2);
  }
  split.absolute = !text.empty() && IsSeparator(text.front());
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    // Empty components (doubled or trailing separators) are passed over.
    if (end > start) split.components.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return split;
}

// With base GAMES, "..\TRV\*.IDX" gives parts TRV and last "*.IDX". On an error `parts` may be
// left half built.
int ApplyComponents(const DosParts& base, const std::vector<std::string_view>& components,
                    bool wildcard_last, DosParts& parts, std::string& last) {
  parts = base;
  last.clear();
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view component = components[i];
    bool is_last = i + 1 == components.size();
    if (is_last && wildcard_last) {
      last = std::string(component);
      break;
    }
    if (component == ".") continue;
    if (component == "..") {
      // Invariant: no path goes above its drive's root.
      if (parts.empty()) return doserr::kPathNotFound;
      parts.pop_back();
      continue;
    }
    auto name = NormalName(component);
    if (!name) return is_last ? doserr::kFileNotFound : doserr::kPathNotFound;
    parts.push_back(*name);
  }
  return doserr::kNone;
}

// The root gives an empty string, and no leading backslash is added; ChangeDir measures its length
// limit on this form.
std::string JoinParts(const DosParts& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  return joined;
}

DosStamp StampFromTime(std::time_t time) {
  std::tm local{};
  // 0x21 is month 1, day 1 of year 0: 1 January 1980, the earliest valid stamp.
  if (localtime_r(&time, &local) == nullptr || local.tm_year < 80) return {0x21, 0};
  // The year field has seven bits, so 1980 + 127 = 2107 is the last year it can hold; later times
  // are pinned to its final moment.
  if (local.tm_year > 207)
    return {static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31),
            static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29)};
  DosStamp stamp;
  stamp.date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                          local.tm_mday);
  stamp.time =
      static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return stamp;
}

std::time_t TimeFromStamp(DosStamp stamp) {
  std::tm local{};
  local.tm_year = 80 + (stamp.date >> 9);
  // A zero month or day is raised to 1, since mktime would otherwise roll back into the previous
  // month or year.
  local.tm_mon = std::clamp((stamp.date >> 5) & 0x0F, 1, 12) - 1;
  local.tm_mday = std::max(stamp.date & 0x1F, 1);
  local.tm_hour = stamp.time >> 11;
  local.tm_min = (stamp.time >> 5) & 0x3F;
  local.tm_sec = (stamp.time & 0x1F) * 2;
  // Lets mktime work out whether daylight saving applies, as the stamp does not record it.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace trv::platform::dos
