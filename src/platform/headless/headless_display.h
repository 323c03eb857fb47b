// The display of a headless run and of tests.
#pragma once

#include "platform/display.h"

namespace trv::platform {

// Keeps nothing and shows nothing; the console's cells are the screen.
class HeadlessDisplay final : public Display {
 public:
  void Present(const Screen&) override { ++presented_; }
  int presented() const { return presented_; }

 private:
  int presented_ = 0;
};

}  // namespace trv::platform
