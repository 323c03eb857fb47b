// Placeholder until the splash screen is built: like the splash it waits for
// one key and leaves the colours at 15 on 0.
#include "install/trvins7.h"

namespace trv::install {
void ShowSplash(Installer& installer) {
  installer.console.SetColors(15, 0);
  installer.console.ClearScreen();
  installer.console.WaitAnyKey();
}
}  // namespace trv::install
