// BWINDOW: a framed window drawn frame by frame through WriteDirect.
#include "console/bwindow.h"

#include <algorithm>
#include <string>

#include "core/arith.h"

namespace trv::console {

namespace {

constexpr char kShadowChar = static_cast<char>(176);

// Border characters of one style, by code page 437 code.
struct FrameStyle {
  unsigned char top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};

constexpr FrameStyle kStyles[5] = {
    {218, 196, 191, 179, 192, 217},  // 1: single
    {201, 205, 187, 186, 200, 188},  // 2: double
    {214, 196, 183, 186, 211, 189},  // 3: double sides, single lines
    {213, 205, 184, 179, 212, 190},  // 4: single sides, double lines
    {32, 32, 32, 32, 32, 32},        // 5: a blank ring
};

// An interior rectangle, rows and columns counted from 1.
struct Rect {
  int top, left, bottom, right;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The working state of one DrawWindow call: BWINDOW's private variables.
class WindowPainter {
 public:
  WindowPainter(Console& console, const WindowArgs& args) : console_(console), args_(args) {}

  // Draws one frame of the window at interior `r`.
  void DrawFrame(const Rect& r) {
    const int w = r.right - r.left + 1;
    const std::uint8_t attr = Console::MakeAttribute(args_.fg, args_.bg);
    std::string top_line, middle_line, bottom_line;
    if (args_.style >= 1 && args_.style <= 5) {
      // Each line is w + 2 characters; a width below -1 leaves them empty.
      const auto& s = kStyles[args_.style - 1];
      const std::size_t inner = static_cast<std::size_t>(std::max(w, 0));
      top_line = Line(s.top_left, s.horizontal, s.top_right, inner);
      middle_line = Line(s.vertical, ' ', s.vertical, inner);
      bottom_line = Line(s.bottom_left, s.horizontal, s.bottom_right, inner);
    }
    // The title needs its brackets and one line character before the
    // corner: at most w - 3 characters. A style outside 0-5 builds no top
    // line, so its title never fits.
    const auto title_size = static_cast<long>(args_.title.size());
    if (!args_.title.empty() && title_size <= static_cast<long>(top_line.size()) - 5) {
      if (args_.title_colour != -1) title_in_colour_ = true;
      top_line.replace(1, args_.title.size() + 2, "[" + args_.title + "]");
    }
    Write(top_line, r.top - 1, r.left - 1, attr);
    // Once set, the flag holds for the later (wider) frames of the call.
    if (title_in_colour_) {
      Write(args_.title, r.top - 1, r.left + 1,
            Console::MakeAttribute(args_.title_colour, args_.bg));
    }
    for (int row = r.top; row <= r.bottom; ++row) Write(middle_line, row, r.left - 1, attr);
    Write(bottom_line, r.bottom + 1, r.left - 1, attr);
    if (args_.shadow != 0) {
      // The outline moved 2 columns left and 1 row down; in linear
      // addressing a strip left of column 1 wraps onto the row above.
      const int shadow_attr = args_.shadow == -1 ? 0 : args_.shadow;
      const std::string strip(2, kShadowChar);
      for (int row = r.top; row <= r.bottom + 1; ++row) Write(strip, row, r.left - 3, shadow_attr);
      Write(std::string(static_cast<std::size_t>(std::max(w + 2, 0)), kShadowChar), r.bottom + 2,
            r.left - 3, shadow_attr);
    }
  }

 private:
  static std::string Line(unsigned char first, unsigned char fill, unsigned char last,
                          std::size_t inner) {
    std::string line(inner + 2, static_cast<char>(fill));
    line.front() = static_cast<char>(first);
    line.back() = static_cast<char>(last);
    return line;
  }

  void Write(const std::string& text, int row, int column, int attr) {
    console_.WriteDirect(text, row, column, attr, args_.page, args_.no_wait);
  }

  Console& console_;
  const WindowArgs& args_;
  bool title_in_colour_ = false;  // the title-colour flag, clear at the start of each call
};

}  // namespace

int DrawWindow(Console& console, WindowArgs& args) { return DrawWindow(console, args, {}); }

int DrawWindow(Console& console, WindowArgs& args,
               const std::function<void(const WindowFrame&)>& after_frame) {
  console.HideCursor();
  if (args.style == 0) args.style = 5;
  WindowPainter painter(console, args);
  const Rect final_rect{args.top, args.left, args.bottom, args.right};
  int frames = 0;
  const auto draw = [&](const Rect& r) {
    painter.DrawFrame(r);
    ++frames;
    if (after_frame) after_frame(WindowFrame{r.top, r.left, r.bottom, r.right});
  };
  // An inverted interior (width or height below 0) never reaches its final
  // size by growing, so it is drawn once like a window without explode.
  const bool can_grow = args.right - args.left + 1 >= 0 && args.bottom - args.top + 1 >= 0;
  if (args.explode == -1 && can_grow) {
    // Start at the centre (for an even size one past it, never drawn), then
    // grow by up to 3 columns a side and 1 row a side per frame. The frames
    // are paced only by the cells' retrace wait.
    const int h = FloorDiv(args.right - args.left + 1, 2);
    const int v = FloorDiv(args.bottom - args.top + 1, 2);
    Rect r{args.top + v, args.left + h, args.bottom - v, args.right - h};
    for (;;) {
      if (args.left < r.left) r.left = std::max(r.left - 3, args.left);
      if (args.right > r.right) r.right = std::min(r.right + 3, args.right);
      if (args.top < r.top) r.top -= 1;
      if (args.bottom > r.bottom) r.bottom += 1;
      draw(r);
      if (r == final_rect) break;
    }
  } else {
    draw(final_rect);
  }
  args.title.clear();
  args.explode = 0;
  args.shadow = 0;
  return frames;
}

}  // namespace trv::console
