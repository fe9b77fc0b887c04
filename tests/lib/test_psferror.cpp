// Error texts: every code's own text, the system text for PSF_E_ERRNO, and
// the fallback for codes without one.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "psflib.h"

namespace {

struct CodeText {
  int code;
  const char *text;
};

// Codes with no text of their own, PSF_E_UNIDIR among them, all give the same fallback text.
constexpr CodeText code_texts[] = {
    {PSF_E_OK, "No error"},
    {PSF_E_NOMEM, "Out of memory"},
    {PSF_E_VERSION, "Unknown PSF font file version"},
    {PSF_E_NOTPSF, "File is not a PSF file"},
    {PSF_E_EMPTY, "Attempt to save an empty file"},
    {PSF_E_NOTUNICODE, "Not a Unicode PSF file"},
    {PSF_E_UNIDIR, "Unknown error"},
    {PSF_E_V2, "This program does not support the PSF2 file format"},
    {PSF_E_NOTFOUND, "Code point not found"},
    {PSF_E_BANNED, "Code point is not permitted for interchange"},
    {PSF_E_BADSTRING, "Unicode string is not valid"},
    {PSF_E_RANGE, "Character index out of range"},
    {1, "Unknown error"},
    {-13, "Unknown error"},
    {INT_MIN, "Unknown error"},
    {INT_MAX, "Unknown error"},
};

TEST(PsfErrorString, GivesEachCodeItsText) {
  for (const CodeText &entry : code_texts) {
    EXPECT_STREQ(psf_error_string(entry.code), entry.text) << "code " << entry.code;
  }
}

// The text follows errno at the time of the call, so each number is set just before it.
TEST(PsfErrorString, ErrnoCodeGivesSystemTextOfCurrentErrno) {
  for (int number : {ENOENT, ENOSPC, EILSEQ}) {
    const std::string expected = std::strerror(number);
    errno = number;
    EXPECT_EQ(psf_error_string(PSF_E_ERRNO), expected);
  }
}

TEST(PsfReadMessage, NamesTheFontAndTheCause) {
  struct Case {
    int code;
    int error;
    const char *text;
  };
  // Only PSF_E_NOMEM omits the file name; PSF_E_UNIDIR and ENODATA get texts of their own, other
  // errno values the system text after the name, the remaining codes their general text after it.
  const Case cases[] = {
      {PSF_E_NOMEM, 0, "Out of memory"},
      {PSF_E_UNIDIR, 0, "Font file f.psf: its Unicode table is cut short or malformed"},
      {PSF_E_ERRNO, ENODATA, "Font file f.psf ends before the end of its glyphs"},
      {PSF_E_ERRNO, EISDIR, "Cannot read font file f.psf: Is a directory"},
      {PSF_E_NOTPSF, 0, "f.psf: File is not a PSF file"},
      {PSF_E_VERSION, 0, "f.psf: Unknown PSF font file version"},
  };
  for (const Case &c : cases) {
    char text[128];
    errno = c.error;
    EXPECT_STREQ(psf_read_message(c.code, "f.psf", text, sizeof text), c.text);
  }
  // An 8-byte buffer holds the 7 characters of the prefix and the terminator, so the message is
  // cut there.
  char small[8];
  EXPECT_STREQ(psf_read_message(PSF_E_NOTPSF, "f.psf", small, sizeof small), "f.psf: ");
}

}  // namespace
