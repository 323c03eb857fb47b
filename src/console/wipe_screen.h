// The screen wipe: all 2000 cells blanked in stripes, paced like the
// console's own writes so the dissolve is seen.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace trv::console {

// Pace of one wipe write: four display line periods of 32 us, as the four
// retraces the wipe waits for per cell on a VGA (2000 cells in about 0.26 s).
inline constexpr platform::Nanos kWipeCellPace = 4 * kCellPace;

// Blanks all 2000 cells to character 32 in `attr`, in the wipe order, paced.
void WipeScreen(Console& console, std::uint8_t attr);

}  // namespace trv::console
