#include "core/ending.h"

#include <string_view>

namespace trv {

namespace {

// The bare name of a function from the compiler's signature text:
// "void trv::install::PrepareDataDirectory(trv::install::Installer&, ...)"
// gives "PrepareDataDirectory".
std::string_view BareFunctionName(std::string_view signature) {
  std::string_view name = signature.substr(0, signature.find('('));
  if (auto pos = name.rfind("::"); pos != std::string_view::npos) name.remove_prefix(pos + 2);
  if (auto pos = name.rfind(' '); pos != std::string_view::npos) name.remove_prefix(pos + 1);
  return name.empty() ? signature : name;
}

}  // namespace

std::string FatalError::WhereText() const {
  std::string_view file = where_.file_name();
  if (auto pos = file.rfind("src/"); pos != std::string_view::npos) file.remove_prefix(pos + 4);
  return "in " + std::string(BareFunctionName(where_.function_name())) + " (" + std::string(file) +
         ":" + std::to_string(where_.line()) + ")";
}

}  // namespace trv
