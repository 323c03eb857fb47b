#include "console/wipe_screen.h"

#include <array>

namespace trv::console {

void WipeScreen(Console& console, std::uint8_t attr) {
  // Each pass blanks every eighth cell; the passes start at the outer columns
  // of each group of eight and move inwards, so the screen dissolves in
  // vertical stripes. 25 rows x 10 cells a pass.
  constexpr std::array<int, 8> kWipeOrder = {0, 7, 1, 6, 2, 5, 3, 4};
  constexpr int kCellsPerPass = platform::kRows * 10;
  for (int start : kWipeOrder) {
    for (int i = 0; i < kCellsPerPass; ++i) {
      // The wait for the display comes before each write.
      console.Pace(kWipeCellPace);
      console.StoreCell(start + 8 * i, platform::ScreenCell{' ', attr});
    }
  }
}

}  // namespace trv::console
