// The key names that --help, the man page and the README list are the ones
// the key-script parser knows: --help lists its table, and scripts/docs.sh
// writes that list into the man page and the README. A name added to the
// table fails here until the script has been run.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/ascii.h"
#include "host/options.h"
#include "platform/keys/key_script.h"

namespace trv::host {
namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(TRV_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names listed from "<Enter>" to the first "<swap>" after it; a range
// "<F1>..<F12>" (backquotes around its ends allowed) stands for each key.
std::set<std::string> ListedNames(const std::string& text) {
  const std::size_t begin = text.find("<Enter>");
  const std::size_t end = text.find("<swap>", begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  const std::string list = text.substr(begin, end + 6 - begin);
  std::set<std::string> names;
  const std::regex range(R"(<F(\d+)>`?\.\.`?<F(\d+)>)");
  for (std::sregex_iterator it(list.begin(), list.end(), range), last; it != last; ++it) {
    for (int n = std::stoi((*it)[1]); n <= std::stoi((*it)[2]); ++n) {
      names.insert("F" + std::to_string(n));
    }
  }
  const std::regex name(R"(<([A-Za-z0-9]+)>)");
  for (std::sregex_iterator it(list.begin(), list.end(), name), last; it != last; ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

TEST(KeyNamesTest, HelpManPageAndReadmeListTheParsersNames) {
  std::set<std::string> known;
  for (std::string_view name : platform::KeyScriptNames()) known.emplace(name);
  ASSERT_TRUE(known.count("Enter") && known.count("F12") && known.count("swap"));
  EXPECT_EQ(ListedNames(HelpText()), known) << "--help";
  EXPECT_EQ(ListedNames(ReadSource("docs/trvins7.1")), known)
      << "man page: run bash scripts/docs.sh build/trvins7";
  EXPECT_EQ(ListedNames(ReadSource("README.md")), known)
      << "README: run bash scripts/docs.sh build/trvins7";
}

TEST(KeyNamesTest, EveryNameParsesInAnyCase) {
  for (std::string_view name : platform::KeyScriptNames()) {
    std::string upper(name), lower(name);
    for (char& c : upper) c = AsciiUpper(c);
    for (char& c : lower) c = AsciiLower(c);
    for (const std::string& spelled : {std::string(name), upper, lower}) {
      EXPECT_EQ(platform::ParseKeyScript("<" + spelled + ">").size(), 1u) << spelled;
    }
  }
}

}  // namespace
}  // namespace trv::host
