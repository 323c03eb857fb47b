/*
 * Turns an error's recorded source location into readable text.
 */
#include "platform/ending.h"

#include <string_view>

namespace trv {

std::string FatalError::WhereText() const {
  std::string_view file = where_.file_name();
  // Cuts through the last "src/": "/b/src/platform/x.cpp" gives "platform/x.cpp"; a path without
  // it stays whole.
  if (auto pos = file.rfind("src/"); pos != std::string_view::npos) file.remove_prefix(pos + 4);
  return "in " + std::string(where_.function_name()) + " (" + std::string(file) + ":" +
         std::to_string(where_.line()) + ")";
}

}  // namespace trv
