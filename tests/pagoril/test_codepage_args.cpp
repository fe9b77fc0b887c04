// Codepage arguments: which names start a codepage, the number they give and
// the name of the mapping they ask for.
#include <gtest/gtest.h>

#include <string>

#include "pagoril.h"

namespace {

// Only "+" followed directly by a digit starts a codepage: "+x.psf", a lone "+", "+=437", a bare
// "437" and a "+" inside a file name are all taken as other arguments.
TEST(PagorilCodepageArgs, OnlyPlusAndDigitStartACodepage) {
  struct Case {
    const char *arg;
    bool codepage;
  };
  const Case cases[] = {
      {"+437", true},   {"+0", true},   {"+850=cp850.txt", true}, {"+x.psf", false}, {"+", false},
      {"+=437", false}, {"437", false}, {"font+437.psf", false},  {"-", false},      {"", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(pagoril_is_codepage_arg(c.arg), c.codepage) << c.arg;
  }
}

// Without "=", the mapping name is "CP" and the number with leading zeros dropped ("+0850" gives
// 850 and "CP850"); with "=", it is everything after the first "=", even when empty or holding
// another "=".
TEST(PagorilCodepageArgs, NumberAndMappingName) {
  struct Case {
    const char *arg;
    int number;
    std::string mapping;
  };
  const Case cases[] = {
      {"+437", 437, "CP437"},
      {"+0850", 850, "CP850"},
      {"+65535", 65535, "CP65535"},
      {"+850=cp850.txt", 850, "cp850.txt"},
      {"+850=", 850, ""},
      {"+437=a=b", 437, "a=b"},
      // The number ends at the first other character; the mapping name is
      // whatever follows the first "=", wherever it stands.
      {"+437x", 437, "CP437"},
      {"+437x=map", 437, "map"},
  };
  for (const Case &c : cases) {
    // The sentinel values -1 and "unset" show that the parser really wrote the fields it is
    // checked on.
    pagoril_codepage_arg parsed{-1, "unset", false};
    // A null return means success; any other return is the error message.
    ASSERT_EQ(pagoril_parse_codepage(c.arg, &parsed), nullptr) << c.arg;
    EXPECT_EQ(parsed.pca_number, c.number) << c.arg;
    EXPECT_EQ(parsed.pca_mapping_name, c.mapping) << c.arg;
  }
}

// A name far longer than 300 characters must come back whole, not cut at a fixed length.
TEST(PagorilCodepageArgs, LongMappingNameIsKeptWhole) {
  const std::string name = "mappings/" + std::string(300, 'm') + ".txt";
  const std::string arg = "+437=" + name;
  pagoril_codepage_arg parsed{};
  ASSERT_EQ(pagoril_parse_codepage(arg.c_str(), &parsed), nullptr);
  EXPECT_EQ(parsed.pca_mapping_name, name);
}

// Numbers above 65535, even ones too long for any integer type, are refused with a message quoting
// the argument, and the number field keeps its -1.
TEST(PagorilCodepageArgs, NumberAbove65535IsRefused) {
  for (const char *arg : {"+65536", "+99999999999999999999999=x"}) {
    pagoril_codepage_arg parsed{-1, "unset", false};
    const char *message = pagoril_parse_codepage(arg, &parsed);
    ASSERT_NE(message, nullptr) << arg;
    EXPECT_EQ(std::string(message),
              "Codepage number in '" + std::string(arg) + "' is too large (at most 65535)");
    EXPECT_EQ(parsed.pca_number, -1) << arg;
  }
}

}  // namespace
