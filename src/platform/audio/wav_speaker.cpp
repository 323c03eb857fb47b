/*
 * Collects the run's tones in a timeline and turns them into sound data in one go at the end.
 * Sound and Cut change only the timeline; Finish fixes the length, writes the header and then
 * renders the samples in chunks. The header comes first and holds the data size, so the length
 * must be known before any sample is written.
 */
#include "platform/audio/wav_speaker.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace trv::platform::audio {

namespace {

// Lowest byte first, whatever the host's byte order: 44,100 (0xAC44) in 4 bytes becomes 44 AC 00
// 00.
void PutLe(std::vector<char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void PutTag(std::vector<char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// The 44-byte header of a PCM WAV file, 16-bit mono.
std::vector<char> WavHeader(int sample_rate, std::uint32_t data_bytes) {
  std::vector<char> header;
  PutTag(header, "RIFF");
  // Counts what follows this field: 44 header bytes less the 8 up to here, plus the data.
  // kMaxSamples leaves room for the 36 in 32 bits.
  PutLe(header, 36 + data_bytes, 4);
  PutTag(header, "WAVE");
  PutTag(header, "fmt ");
  PutLe(header, 16, 4);  // fmt chunk size
  PutLe(header, 1, 2);   // PCM
  PutLe(header, 1, 2);   // mono
  PutLe(header, static_cast<std::uint32_t>(sample_rate), 4);
  PutLe(header, static_cast<std::uint32_t>(sample_rate) * 2, 4);  // bytes a second
  PutLe(header, 2, 2);                                            // bytes a sample frame
  PutLe(header, 16, 2);                                           // bits a sample
  PutTag(header, "data");
  PutLe(header, data_bytes, 4);
  return header;
}

// The data chunk's size field is 32 bits: about 13.5 hours at 44.1 kHz.
constexpr std::int64_t kMaxSamples = (0xFFFF'FFFFLL - 36) / 2;

}  // namespace

WavSpeaker::WavSpeaker(const std::string& path, int sample_rate)
    : path_(path), file_(path, std::ios::binary | std::ios::trunc), timeline_(sample_rate) {
  if (!file_) throw std::invalid_argument("cannot create the sound file " + path);
}

WavSpeaker::~WavSpeaker() {
  if (!finished_) Finish(timeline_.end_tick());
}

void WavSpeaker::Sound(std::int64_t start_tick, std::int64_t length_ticks, std::uint16_t divisor) {
  timeline_.Add(start_tick, length_ticks, divisor);
}

void WavSpeaker::Cut(std::int64_t at_tick) { timeline_.Cut(at_tick); }

void WavSpeaker::Finish(std::int64_t at_tick) {
  if (finished_) return;
  // Set before any writing, so a later call or the destructor does not write again.
  finished_ = true;
  std::int64_t samples = timeline_.SampleAtTick(at_tick);
  if (samples > kMaxSamples) {
    samples = kMaxSamples;
    error_ = "the sound file " + path_ + " holds only the first 13 hours of the run";
  }
  std::vector<char> header =
      WavHeader(timeline_.sample_rate(), static_cast<std::uint32_t>(samples * 2));
  file_.write(header.data(), static_cast<std::streamsize>(header.size()));
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<std::int16_t> chunk(kChunk);
  std::vector<char> bytes(kChunk * 2);
  // A failed write ends the loop early. 100,000 samples go out as chunks of 65,536 and 34,464.
  for (std::int64_t first = 0; first < samples && file_; first += kChunk) {
    std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, samples - first));
    timeline_.Render(first, chunk.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
      auto value = static_cast<std::uint16_t>(chunk[i]);
      bytes[2 * i] = static_cast<char>(value & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(value >> 8);
    }
    file_.write(bytes.data(), static_cast<std::streamsize>(count * 2));
  }
  // Closing flushes buffered bytes and may itself fail, so the stream is tested after it. A write
  // failure replaces the message about a shortened run.
  file_.close();
  if (!file_) error_ = "cannot write the sound file " + path_;
}

}  // namespace trv::platform::audio
