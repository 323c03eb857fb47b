// Where the console's cells are shown: the terminal, or nothing (headless).
#pragma once

#include "platform/screen.h"

namespace trv::platform {

class Display {
 public:
  virtual ~Display() = default;
  // Shows the cells. Called whenever a frame's worth of cells has been
  // written, and before every wait (key, delay, tone). A display sends only
  // what changed since the last call.
  virtual void Present(const Screen& cells) = 0;
};

}  // namespace trv::platform
