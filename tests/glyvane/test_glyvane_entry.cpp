// The converter's entry points as the shell calls them: options, help and a
// run with the options given so far.
#include <gtest/gtest.h>

#include <string>

#include "cnvshell.h"
#include "glyvane_harness.h"

namespace {

using glyvane_test::Bytes;
using glyvane_test::kWorkedExample;

// Takes the name by value so that a writable array can be passed; the result is the shell's
// message, or nullptr when the option is accepted.
const char *set_option(int long_form, std::string name, const char *value = nullptr) {
  return cnv_set_option(long_form, name.data(), value);
}

glyvane_test::Outcome execute(const std::string &text) {
  return glyvane_test::run_on(text, cnv_execute);
}

TEST(GlyvaneEntry, HelpNamesTheProgramAndEveryForm) {
  // The help text reads this global, so it is saved and put back after the long-name call to keep
  // later tests on the usual name.
  const char *saved = cnv_progname;
  EXPECT_STREQ(cnv_progname, "GLYVANE");
  const std::string help = cnv_help();
  EXPECT_NE(help.find("Syntax: GLYVANE [options] [input [output]]\n"), std::string::npos);
  for (const char *form :
       {"- or none: the standard input", "- or none: the standard output", "\n  --  ",
        "--psf1: Save in PSF1 format.\n", "--psf2: Save in PSF2 format.\n", "--text", "--png",
        "--codepage=NAME", "--glyphs=LIST", "glyvane(1)"}) {
    EXPECT_NE(help.find(form), std::string::npos) << form;
  }

  // A 5000-character name is expected cut to 1000 characters in the syntax line, with the rest of
  // the help, down to the manual reference, still following.
  const std::string long_name(5000, 'n');
  cnv_progname = long_name.c_str();
  const std::string cut = cnv_help();
  cnv_progname = saved;
  EXPECT_NE(cut.find("Syntax: " + std::string(1000, 'n') + " [options]"), std::string::npos);
  EXPECT_NE(cut.find("glyvane(1)"), std::string::npos);
}

TEST(GlyvaneEntry, UnknownOptionsAreNamedInTheMessage) {
  struct Case {
    std::string name;
    std::string message;
  };
  // The message quotes the name only up to 2000 characters, so the 3000-character case expects
  // 2000 x's after the prefix.
  const Case cases[] = {
      {"", "Unknown option: "},
      {"psf3", "Unknown option: psf3"},
      {"psf1x", "Unknown option: psf1x"},
      {"help", "Unknown option: help"},
      {std::string(3000, 'x'), "Unknown option: " + std::string(2000, 'x')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    const char *message = set_option(1, c.name);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message), c.message);
  }
}

// The options only ever switch on, so one test walks through them in order.
TEST(GlyvaneEntry, OptionsShapeTheFontsOfLaterRuns) {
  auto plain = execute(kWorkedExample);
  ASSERT_TRUE(plain.ok) << plain.message;
  ASSERT_EQ(plain.out.size(), 46u);
  EXPECT_EQ(plain.out[0], 0x72);

  // A value, even an empty one, is refused for an option that takes none, and the message repeats
  // the name as typed; the bare pSf2 is then accepted whatever its case.
  EXPECT_STREQ(set_option(0, "pSf2", "no"), "Option pSf2 takes no value");
  EXPECT_STREQ(set_option(0, "psf1", ""), "Option psf1 takes no value");
  EXPECT_EQ(set_option(0, "pSf2"), nullptr);
  EXPECT_EQ(execute(kWorkedExample).out, plain.out);

  EXPECT_EQ(set_option(1, "PSF1"), nullptr);
  EXPECT_EQ(set_option(0, "psf1"), nullptr);
  auto both = execute(kWorkedExample);
  ASSERT_TRUE(both.ok) << both.message;
  // The expected size is 32 + 256 * 4 + 6 + 254 = 1316 bytes, against 46 for the plain run; bytes
  // 16 and 17 hold 256 low byte first.
  ASSERT_EQ(both.out.size(), 32u + 256 * 4 + 6 + 254);
  EXPECT_EQ(Bytes(both.out.begin(), both.out.begin() + 4), (Bytes{0x72, 0xB5, 0x4A, 0x86}));
  EXPECT_EQ(both.out[16], 0x00);  // 256 glyphs
  EXPECT_EQ(both.out[17], 0x01);

  // A failed run leaves nothing behind for the next one.
  auto failed = execute("%PSF2\nWidth: 8\n%\n");
  // The run fails with this message, and the run after it must still match the one with psf1 and
  // psf2 both on.
  EXPECT_EQ(failed.message, "Version not set");
  EXPECT_EQ(execute(kWorkedExample).out, both.out);
}

}  // namespace
