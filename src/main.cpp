// Host entry: reads the host options, builds the platform, runs the
// installer and turns its ending into an exit status.
#include <cstdio>
#include <string>
#include <vector>

#include "core/ending.h"
#include "host/options.h"
#include "host/run.h"
#include "platform/utf8.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  trv::host::HostOptions options;
  try {
    options = trv::host::ParseOptions(args);
  } catch (const trv::host::OptionError& e) {
    // The reason repeats the argument as given, its control bytes escaped.
    std::fprintf(stderr, "trvins7: %s (see trvins7 --help)\n",
                 trv::platform::EscapeControls(e.what()).c_str());
    return trv::kExitBadOptions;
  }
  if (options.help) {
    std::fputs(trv::host::HelpText().c_str(), stdout);
    return trv::kExitNormal;
  }
  if (options.version) {
    std::fputs(trv::host::VersionText().c_str(), stdout);
    return trv::kExitNormal;
  }
  // Options are read in the C locale; only a terminal run takes the
  // environment's (the terminal does, to check that it takes UTF-8), and a
  // headless run never loads the locale's files.
  return trv::host::Run(options);
}
