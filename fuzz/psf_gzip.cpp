// Fuzz target: reading whole inputs, inflated when they are gzip data
// (psf_read_stream), from a regular file, a memory stream and a pipe.
// With control bit 7 clear, the payload is compressed here with zlib into
// 1 to 4 members (bits 5 and 6), at the level that the first payload byte's
// low bits choose, and followed by up to 7 trailing bytes that cannot start
// another member, or cut inside its last member (bit 4 of that byte): the
// reader gives the payload back and leaves exactly the trailing bytes in
// the stream, or reports the data cut short. With bit 7 set, the payload
// itself is the input: plain data comes back whole, and the three kinds of
// stream agree on the status and the bytes, and on what is left when the
// data was good.
#include <cstdio>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "gzip_writer.h"
#include "pipe_stream.h"
#include "psfgzip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  int status = PSF_GZ_OK;
  Bytes bytes;
  Bytes rest;  // what the stream still held
};

Outcome read_from(std::FILE *fp) {
  psf_buffer buffer;
  psf_buffer_new(&buffer);
  psf_gzip_error error;
  Outcome outcome;
  outcome.status = psf_read_stream(fp, &buffer, &error);
  FUZZ_CHECK(error.pge_status == outcome.status);
  if (outcome.status == PSF_GZ_OK && buffer.pb_size > 0)
    outcome.bytes.assign(buffer.pb_data, buffer.pb_data + buffer.pb_size);
  psf_buffer_delete(&buffer);
  for (int c; (c = std::getc(fp)) != EOF;)
    outcome.rest.push_back(static_cast<std::uint8_t>(c));
  return outcome;
}

std::optional<Outcome> from_file(const Bytes &input) {
  const char *path = fuzz::scratch_file(input);
  if (path == nullptr) return std::nullopt;
  std::FILE *fp = std::fopen(path, "rb");
  if (fp == nullptr) return std::nullopt;
  Outcome outcome = read_from(fp);
  std::fclose(fp);
  return outcome;
}

std::optional<Outcome> from_memory_stream(const Bytes &input) {
  if (input.empty()) return std::nullopt;  // fmemopen wants at least one byte
  std::FILE *fp = fmemopen(const_cast<std::uint8_t *>(input.data()), input.size(), "rb");
  if (fp == nullptr) return std::nullopt;
  Outcome outcome = read_from(fp);
  std::fclose(fp);
  return outcome;
}

std::optional<Outcome> from_pipe(const Bytes &input) {
  fuzz::PipeStream pipe(input);
  if (pipe.stream() == nullptr) return std::nullopt;
  return read_from(pipe.stream());
}

std::vector<std::optional<Outcome>> read_everywhere(const Bytes &input) {
  return {from_file(input), from_memory_stream(input), from_pipe(input)};
}

bool nomem(const std::optional<Outcome> &outcome) {
  return outcome && outcome->status == PSF_GZ_NOMEM;
}

// The payload compressed, with trailing bytes or cut short.
void check_compressed(const fuzz::Input &input) {
  const auto payload = input.payload();
  const int members = 1 + ((input.control() >> 5) & 3);
  const std::uint8_t shape = payload.empty() ? 0 : payload[0];
  Bytes input_bytes = fuzz::gzip_bytes(payload, members, (shape & 0x0F) % 10);
  if (input_bytes.empty()) return;
  const std::size_t last_piece = payload.size() - payload.size() / members * (members - 1);
  const std::size_t member_size =
      fuzz::gzip_bytes(payload.last(last_piece), 1, (shape & 0x0F) % 10).size();
  Outcome want{PSF_GZ_OK, Bytes(payload.begin(), payload.end()), {}};
  if ((shape & 0x10) != 0) {
    // Cut inside the last member: at least its first byte stays.
    const std::size_t cut = 1 + (shape >> 5) % (member_size - 1);
    input_bytes.resize(input_bytes.size() - cut);
    want = {PSF_GZ_TRUNCATED, {}, {}};
  } else {
    // Trailing bytes that cannot start another member.
    const std::size_t count = std::min<std::size_t>(shape >> 5, payload.size());
    for (std::size_t n = 0; n < count; ++n)
      want.rest.push_back(static_cast<std::uint8_t>(payload[n] == 0x1F ? 0x20 : payload[n]));
    input_bytes.insert(input_bytes.end(), want.rest.begin(), want.rest.end());
  }
  const bool failing = (input.control() & 0x10) != 0;
  for (const auto &got : read_everywhere(input_bytes)) {
    if (!got || (failing && nomem(got))) continue;
    FUZZ_CHECK(got->status == want.status);
    FUZZ_CHECK(got->bytes == want.bytes);
    if (want.status == PSF_GZ_OK) FUZZ_CHECK(got->rest == want.rest);
  }
}

// The payload as it is: every kind of stream reads it alike, and plain data
// comes back whole.
void check_raw(const fuzz::Input &input) {
  const Bytes bytes(input.payload().begin(), input.payload().end());
  const bool plain = bytes.empty() || bytes[0] != 0x1F;
  const bool failing = (input.control() & 0x10) != 0;
  std::optional<Outcome> first;
  for (const auto &got : read_everywhere(bytes)) {
    if (!got || (failing && nomem(got))) continue;
    if (plain) FUZZ_CHECK(got->status == PSF_GZ_OK && got->bytes == bytes && got->rest.empty());
    if (!first) first = got;
    FUZZ_CHECK(first->status == got->status);
    FUZZ_CHECK(first->bytes == got->bytes);
    // After bad data, how far each kind of stream was read differs.
    if (got->status == PSF_GZ_OK) FUZZ_CHECK(first->rest == got->rest);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  if ((input.control() & 0x80) != 0) {
    check_raw(input);
  } else {
    check_compressed(input);
  }
  return 0;
}
