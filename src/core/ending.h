// The two ways a run of the program ends early: an ending chosen by the
// program itself (ProgramEnd) and the fatal stop (FatalError). Both are
// exceptions so that every way out leaves at once from any depth; main()
// catches them, restores the host and turns them into an exit status.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace trv {

// Exit statuses of the host program.
inline constexpr int kExitNormal = 0;      // the installation completed (the closing screen)
inline constexpr int kExitFatal = 1;       // a fatal stop
inline constexpr int kExitBadOptions = 2;  // bad host options
inline constexpr int kExitKeysRanOut = 3;  // headless: the key script ran out
// One of the program's own ways out before anything was changed: declined
// at a menu, the drive refused because \TRV exists, "Whoops" at the first
// directory.
inline constexpr int kExitNothingDone = 4;
// One of the program's own ways out with an installation left incomplete:
// E at a disk prompt, N at a retry prompt.
inline constexpr int kExitIncomplete = 5;
// Ctrl-C (SIGINT); another terminating signal N ends the run with 128 + N.
inline constexpr int kExitInterrupted = 130;

// The fatal stop's message for a position, colour, argument or command out
// of range, raised by the console, the sound player and the file services.
inline constexpr char kIllegalFunctionCall[] = "Illegal function call";

// Thrown by every way out of the program; carries the exit status.
struct ProgramEnd {
  int status = kExitNormal;
  std::string reason;  // empty for the program's own endings
};

// The fatal stop: the message (one of the fixed DOS-style texts such as
// "Disk full") and where in the program it happened.
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message,
                      std::source_location where = std::source_location::current())
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const { return where_; }
  // "in FUNCTION (FILE:LINE)", the location printed after the message.
  std::string WhereText() const;

 private:
  std::source_location where_;
};

}  // namespace trv
