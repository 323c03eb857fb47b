// The key decoder on any bytes, cut into any reads at any times.
// Checks: no crash or sanitizer report; bytes read in pieces at one moment
// decode exactly as the same bytes read at once (a sequence cut between
// reads waits for its rest); every input costs at least one byte; once the
// Esc delay has passed, Expire leaves nothing waiting.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keys/key_decoder.h"

namespace {

using trv::platform::DecodedInput;
using trv::platform::KeyDecoder;
using trv::platform::Nanos;

struct Piece {
  std::string bytes;
  Nanos gap{0};
};

// Expires until nothing waits; each round decodes at least one byte.
void Drain(KeyDecoder& decoder, Nanos& now, std::vector<DecodedInput>& out, std::size_t bytes) {
  for (std::size_t round = 0; decoder.pending(); ++round) {
    if (round > bytes + 1) std::abort();  // Expire made no progress
    now += KeyDecoder::kEscDelay;
    decoder.Expire(now, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<Piece> pieces;
  std::string all;
  const int count = provider.ConsumeIntegralInRange(1, 16);
  for (int i = 0; i < count && provider.remaining_bytes() > 0; ++i) {
    Piece piece;
    piece.gap = std::chrono::milliseconds(provider.ConsumeIntegralInRange(0, 120));
    piece.bytes = provider.ConsumeRandomLengthString(64);
    all += piece.bytes;
    pieces.push_back(std::move(piece));
  }
  Piece last;
  last.bytes = provider.ConsumeRemainingBytesAsString();
  all += last.bytes;
  pieces.push_back(std::move(last));

  // All at once, and in pieces at the same moment: the same inputs.
  KeyDecoder whole;
  std::vector<DecodedInput> whole_out;
  Nanos whole_now{0};
  whole.Feed(all, whole_now, whole_out);
  Drain(whole, whole_now, whole_out, all.size());

  KeyDecoder split;
  std::vector<DecodedInput> split_out;
  Nanos split_now{0};
  for (const Piece& piece : pieces) split.Feed(piece.bytes, split_now, split_out);
  Drain(split, split_now, split_out, all.size());
  if (split_out != whole_out) std::abort();
  if (whole_out.size() > all.size()) std::abort();

  // In pieces with time passing between them, expiring as a terminal does.
  KeyDecoder timed;
  std::vector<DecodedInput> timed_out;
  Nanos now{0};
  for (const Piece& piece : pieces) {
    now += piece.gap;
    if (auto deadline = timed.Deadline(); deadline && *deadline <= now)
      timed.Expire(now, timed_out);
    timed.Feed(piece.bytes, now, timed_out);
  }
  Drain(timed, now, timed_out, all.size());
  if (timed_out.size() > all.size()) std::abort();
  return 0;
}
