// The hexadecimal reader of text map files: the values of the "%lx"
// conversion for every number that fits 32 bits, and a refusal beyond that.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mappings_internal.h"

namespace {

struct NumberCase {
  const char *text;
  HexStatus status;
  std::uint32_t value;
  int consumed;  // characters read
};

const NumberCase number_cases[] = {
    {"41", HexStatus::ok, 0x41, 2},
    {"00C0 u*", HexStatus::ok, 0xC0, 4},
    {"aBcDeF", HexStatus::ok, 0xABCDEF, 6},
    {"ffffffff", HexStatus::ok, 0xFFFFFFFF, 8},
    {"000000000000041", HexStatus::ok, 0x41, 15},  // leading zeros do not overflow
    {" \t\v\f\r\n41", HexStatus::ok, 0x41, 8},
    {"+41", HexStatus::ok, 0x41, 3},
    {"-1", HexStatus::ok, 0xFFFFFFFF, 2},
    {"-0", HexStatus::ok, 0, 2},
    {"0x41", HexStatus::ok, 0x41, 4},
    {"0X41", HexStatus::ok, 0x41, 4},
    {"0xg", HexStatus::ok, 0, 1},  // no digit behind the prefix: the number is the 0
    {"12g4", HexStatus::ok, 0x12, 2},
    {"100000000", HexStatus::too_large, 0, 9},
    {"-100000000", HexStatus::too_large, 0, 10},
    {"fffffffff", HexStatus::too_large, 0, 9},
    {"", HexStatus::none, 0, 0},
    {"g", HexStatus::none, 0, 0},
    {"  ", HexStatus::none, 0, 0},
    {"+", HexStatus::none, 0, 0},
    {"- 1", HexStatus::none, 0, 0},
    {"x41", HexStatus::none, 0, 0},
};

TEST(MapfileReadHex, Cases) {
  for (const NumberCase &c : number_cases) {
    const HexNumber number = mapfile_read_hex(c.text);
    EXPECT_EQ(number.status, c.status) << c.text;
    if (c.status == HexStatus::ok) {
      EXPECT_EQ(number.value, c.value) << c.text;
    }
    EXPECT_EQ(number.end - c.text, c.consumed) << c.text;
  }
}

// Wherever the number fits 32 bits, the reader agrees with the conversion of
// the formatted-input functions, cut to the 32 bits a list value holds.
TEST(MapfileReadHex, AgreesWithScanfInRange) {
  for (const NumberCase &c : number_cases) {
    if (c.status == HexStatus::too_large) continue;
    unsigned long scanned = 0;
    int consumed = 0;
    const int fields = std::sscanf(c.text, "%lx%n", &scanned, &consumed);
    const HexNumber number = mapfile_read_hex(c.text);
    EXPECT_EQ(fields == 1, number.status == HexStatus::ok) << c.text;
    if (fields != 1) continue;
    EXPECT_EQ(number.value, static_cast<std::uint32_t>(scanned)) << c.text;
    if (c.text != std::string("0xg")) {
      EXPECT_EQ(number.end - c.text, consumed) << c.text;
    }
  }
}

}  // namespace
