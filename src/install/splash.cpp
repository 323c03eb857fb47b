// Placeholder until the splash screen is built: it leaves the colours the
// splash leaves (15 on 0).
#include "install/trvins7.h"

namespace trv::install {
void ShowSplash(Installer& installer) { installer.console.SetColors(15, 0); }
}  // namespace trv::install
