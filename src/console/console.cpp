// Placeholder until the console is built.
#include "console/console.h"

namespace trv::console {
Console::Console(platform::Display& display, platform::Keyboard& keyboard, platform::Clock& clock,
                 bool paced)
    : display_(display), keyboard_(keyboard), clock_(clock), paced_(paced) {}
void Console::SetColors(int, int, std::source_location) {}
void Console::ClearScreen() {}
void Console::MoveCursor(int, int, std::source_location) {}
void Console::PutText(std::string_view) {}
void Console::CenterLine(int, std::string_view, std::source_location) {}
std::uint8_t Console::MakeAttribute(int, int) { return 0; }
void Console::WriteDirect(std::string_view, int, int, int, int, int) {}
std::string Console::WaitKeyFrom(std::string_view) { return "Y"; }
void Console::WaitAnyKey() {}
void Console::StoreCell(int index, ScreenCell cell) {
  if (index >= 0 && index < platform::kCells) cells_[index] = cell;
}
void Console::Pace(platform::Nanos) {}
void Console::Present() { display_.Present(cells_); }
}  // namespace trv::console
