// Placeholder until the window module is built.
#include "console/bwindow.h"

namespace trv::console {
int DrawWindow(Console&, WindowArgs&) { return 1; }
}  // namespace trv::console
