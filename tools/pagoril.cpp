// The codepage file builder of pagoril: its options, its help text, and the
// run that turns codepage arguments and PSF fonts into one CPI file in the
// FONT, FONT.NT or DRFONT layout.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cnvshell.h"
#include "mappings.h"
#include "pagoril.h"
#include "psfalloc.h"

// The program name printed through the help text's "%.1000s".
const char *cnv_progname = "PAGORIL";

namespace {

// All switches are off, the device is "EGA" padded with spaces to eight characters, and the
// comment is empty; pagoril_reset_settings restores exactly this.
constexpr pagoril_options default_settings{false, false, false,      false,
                                           false, false, "EGA     ", ""};

}  // namespace

// Written by cnv_set_option while the options are read, and read by the rest of the run.
pagoril_options pagoril_settings = default_settings;

namespace {

// The layout the model is created in; finish converts it with cpi_crush_with or cpi_bloat before
// it is written.
constexpr int layout_font = 0;
// Passed to cpi_savefile by finish.
constexpr int inter = 1;  // interleaved codepage sections
// One byte of the comment field is kept for the terminating zero, so a longer --comment is cut to
// 999 characters.
constexpr std::size_t max_comment = sizeof pagoril_options::comment - 1;

// Shared by cnv_help and the unknown-option message: each call overwrites what the last one
// returned.
char helpbuf[3072] = "";
// Backs the messages of takes_no_value and needs_value until the next such message.
std::string option_message;

// Compares ASCII letters only, so "DRFONT" matches "drfont"; other bytes must be equal.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The model and the PSF font of one run, released on every way out. The
// font's buffers are kept from one font file to the next.
struct run_state {
  cpi_file model;
  psf_pick psf;
  // It stays negative until the first codepage argument; add_open_file refuses a PSF font while it
  // is.
  int codepage = -1;  // none yet
  // Null also for a codepage given without "=" that has no table, which the font then uses its own
  // first glyphs for.
  const psf_mapping *map = nullptr;

  run_state() {
    cpi_new(&model, layout_font);
    psf_pick_new(&psf);
  }
  ~run_state() {
    psf_pick_delete(&psf);
    cpi_delete(&model);
  }
  run_state(const run_state &) = delete;
  run_state &operator=(const run_state &) = delete;
};

// The number is stored before the mapping lookup; any message ends the run in cnv_multi, so a
// failed lookup is never used.
const char *select_codepage(run_state &run, const char *arg) {
  pagoril_codepage_arg parsed;
  if (const char *message = pagoril_parse_codepage(arg, &parsed)) return message;
  run.codepage = parsed.pca_number;
  if (const char *message = pagoril_find_mapping(parsed, &run.map)) return message;
  // A codepage without a table gives a null map and is not announced.
  if (run.map != nullptr && pagoril_settings.verbose)
    std::fprintf(stderr, "Processing codepage %d\n", run.codepage);
  return nullptr;
}

// A CPI file contributes its codepages: all of them, or the one the codepage
// argument before it names; a font joins the codepage argument before it.
// Each file is opened once and told by its first byte.
const char *add_open_file(run_state &run, std::FILE *fp, const char *fname) {
  if (pagoril_is_cpi(fp)) {
    if (pagoril_settings.verbose) std::fprintf(stderr, "Processing file: '%s'\n", fname);
    // A codepage of -1 here means all of the CPI file's codepages.
    return pagoril_add_cpi(&run.model, fp, fname, run.codepage);
  }
  // A CPI file needs no codepage argument before it, but a PSF font does.
  if (run.codepage < 0) return "No codepage specified for first PSF file.";
  if (pagoril_settings.verbose) std::fprintf(stderr, "Processing file: '%s'\n", fname);
  const char *message = pagoril_read_open_font(fp, fname, run.map, &run.psf);
  if (message == nullptr) {
    message =
        pagoril_add_font(&run.model, run.codepage, run.map, &run.psf, fname, pagoril_settings);
  }
  return message;
}

const char *add_font_file(run_state &run, const char *fname) {
  const bool from_stdin = std::strcmp(fname, "-") == 0;
  std::FILE *fp = from_stdin ? stdin : std::fopen(fname, "rb");
  if (fp == nullptr) {
    // Before any codepage argument, a file that cannot be opened is reported as lacking a codepage
    // rather than as an open error.
    if (run.codepage < 0) return "No codepage specified for first PSF file.";
    std::fprintf(stderr, "%s: %s\n", fname, std::strerror(errno));
    return "Cannot open font file.";
  }
  const char *message = add_open_file(run, fp, fname);
  // The standard input is read but never closed.
  if (!from_stdin) std::fclose(fp);
  return message;
}

bool has_fonts(const cpi_file *model) {
  for (const cpi_codepage *page = model->cpi_pages; page; page = page->cph_next)
    if (page->cph_fonts != nullptr) return true;
  return false;
}

// An empty --comment leaves any comment kept from a CPI file. Otherwise the old comment is freed
// and a copy without the terminating zero is stored, with its length in cpi_commentlen.
int attach_comment(cpi_file *model) {
  const std::size_t len = std::strlen(pagoril_settings.comment);
  if (len == 0) return PSF_E_OK;
  psf_free(model->cpi_comment);  // one kept from a CPI file read
  auto *copy = static_cast<std::uint8_t *>(psf_malloc(len));
  if (copy == nullptr) return PSF_E_NOMEM;
  std::memcpy(copy, pagoril_settings.comment, len);
  model->cpi_comment = copy;
  model->cpi_commentlen = static_cast<std::uint32_t>(len);
  return PSF_E_OK;
}

// What the writer's refusal of a model too large for the file means here.
const char *size_message(int rc) {
  // The writer reports a model too large for the file as PSF_E_ERRNO with errno set to EOVERFLOW;
  // every other code gets its usual text.
  if (rc == PSF_E_ERRNO && errno == EOVERFLOW) {
    return pagoril_settings.drfont
               ? "The CPI file cannot hold this: a DRFONT file holds at most 65,536 distinct "
                 "characters and 255 cell sizes, and its offsets at most 4 GiB"
               : "The CPI file cannot hold this: its offsets reach at most 4 GiB";
  }
  return cpi_error_string(rc);
}

// The callback that cpi_crush_with calls for each codepage and cell size left without a font.
void warn_blank_font(void * /*context*/, int codepage, int height, int width) {
  std::fprintf(stderr,
               "Warning: codepage %d has no %dx%d font; its characters of that size will be "
               "blank\n",
               codepage, height, width);
}

// Puts the model into the chosen layout, attaches the comment and writes it.
int finish(cpi_file *model, std::FILE *out) {
  // A run with only codepage arguments, or with CPI inputs that contributed no font, ends here;
  // size_message turns the code into the CPI library's text.
  if (!has_fonts(model)) return PSF_E_EMPTY;
  int rc = PSF_E_OK;
  if (pagoril_settings.drfont) {
    rc = cpi_crush_with(model, warn_blank_font, nullptr);
  } else {
    rc = cpi_bloat(model);
    if (pagoril_settings.nt) std::memcpy(model->cpi_format, "FONT.NT", sizeof model->cpi_format);
  }
  // The comment is attached even after a failed layout step, and its own failure replaces the
  // earlier code; nothing is written unless both succeed.
  const int comment_rc = attach_comment(model);
  if (comment_rc != PSF_E_OK) rc = comment_rc;
  if (rc == PSF_E_OK) rc = cpi_savefile(model, out, inter);
  // The shell does not close the standard output, so a full disk would go
  // unnoticed there without this flush.
  if (rc == PSF_E_OK && std::fflush(out) != 0) rc = PSF_E_ERRNO;
  return rc;
}

const char *takes_no_value(const char *name) {
  option_message = std::string("Option ") + name + " takes no value";
  return option_message.c_str();
}

const char *needs_value(const char *name) {
  option_message = std::string("Option ") + name + " needs a value (" + name + "=...)";
  return option_message.c_str();
}

// Options that are switches: their flag, or null for another name.
bool *switch_flag(const char *name) {
  if (same_ignoring_case(name, "drfont")) return &pagoril_settings.drfont;
  if (same_ignoring_case(name, "nt")) return &pagoril_settings.nt;
  if (std::strcmp(name, "verbose") == 0) return &pagoril_settings.verbose;
  if (std::strcmp(name, "quiet") == 0) return &pagoril_settings.quiet;
  if (std::strcmp(name, "codepages") == 0) return &pagoril_settings.codepages;
  if (std::strcmp(name, "list") == 0) return &pagoril_settings.list;
  return nullptr;
}

// The "%.1000s" bounds the program name so the formatted help fits in helpbuf.
constexpr char help_text[] =
    "Builds a .CPI codepage file from one or more .PSF fonts\n\n"
    "Syntax: %.1000s [options] +nnn font.psf font.psf +nnn font.psf ... target.cpi\n\n"
    "  +nnn            starts codepage nnn (0 to 65535); its mapping is the\n"
    "                  built-in table CPnnn (or the fonts' first 256 glyphs)\n"
    "  +nnn=mapping    starts codepage nnn with the named mapping: a built-in\n"
    "                  table, an alias, a number or a mapping file\n"
    "  font.psf        a PSF1 or PSF2 font, also gzip-compressed, for the\n"
    "                  codepage before it; - reads it from the standard input\n"
    "  file.cpi        a CPI file: its codepages with all their fonts (only\n"
    "                  codepage nnn when +nnn comes before it)\n"
    "  @listfile       the names listed in listfile, at that place\n"
    "  target.cpi      the last name: the CPI file to write; - writes to the\n"
    "                  standard output\n"
    "  --              the names after it are names even if they begin with -\n\n"
    "Options are: --device=<device name>\n"
    "             --comment=<comment>\n"
    "             --drfont: DRFONT output format\n"
    "             --nt: FONT.NT output format\n"
    "             --verbose: List each file as it is processed\n"
    "             --quiet: One line per font for the characters it lacks\n"
    "             --codepages: List the built-in codepage tables\n"
    "             --list: List what the CPI files named hold\n"
    "             --version: Print the version\n"
    "             --help: Print this help\n\n"
    "See the manual page pagoril(1).\n";

}  // namespace

const char *cnv_set_option(int /*long_form*/, char *name, const char *value) {
  if (bool *flag = switch_flag(name)) {
    // A switch given as name=value is refused rather than setting the flag.
    if (value != nullptr) return takes_no_value(name);
    *flag = true;
  } else if (std::strcmp(name, "device") == 0) {
    if (value == nullptr) return needs_value(name);
    // "%-8.8s" pads or cuts the name to exactly eight characters: "VGA" becomes "VGA" followed by
    // five spaces.
    std::snprintf(pagoril_settings.device, sizeof pagoril_settings.device, "%-8.8s", value);
  } else if (std::strcmp(name, "comment") == 0) {
    if (value == nullptr) return needs_value(name);
    const std::string_view comment = std::string_view(value).substr(0, max_comment);
    comment.copy(pagoril_settings.comment, comment.size());
    pagoril_settings.comment[comment.size()] = '\0';
  } else {
    // The name is cut to 2000 characters so the message fits in helpbuf.
    std::snprintf(helpbuf, sizeof helpbuf, "Unknown option: %.2000s", name);
    return helpbuf;
  }
  return nullptr;
}

const char *cnv_help(void) {
  std::snprintf(helpbuf, sizeof helpbuf, help_text, cnv_progname);
  return helpbuf;
}

// The two listing modes write to the standard output themselves, so the shell names no output file
// for them.
bool cnv_has_output(void) {
  return !pagoril_settings.codepages && !pagoril_settings.list;
}

const char *cnv_multi(int count, char **names, std::FILE *out) {
  // --codepages takes precedence over --list, and both take precedence over building.
  if (pagoril_settings.codepages) {
    psf_describe_mappings(out);
    return nullptr;
  }
  if (pagoril_settings.list) {
    if (count == 0) return "Name the CPI files to list";
    for (int i = 0; i < count; ++i)
      if (const char *failed = pagoril_list(names[i], out)) return failed;
    return nullptr;
  }
  if (pagoril_settings.drfont && pagoril_settings.nt)
    return "Output format can't be both DRFONT and FONT.NT";
  // The output, names[count], is checked before any input is read.
  if (const char *refused = pagoril_check_output(count, names)) return refused;
  run_state run;
  // Arguments are taken in order, so each font joins the most recent codepage argument. The first
  // message ends the run, and run_state's destructor releases the model and font.
  for (int i = 0; i < count; ++i) {
    const char *name = names[i];
    const char *message =
        pagoril_is_codepage_arg(name) ? select_codepage(run, name) : add_font_file(run, name);
    if (message != nullptr) return message;
  }
  const int rc = finish(&run.model, out);
  return rc == PSF_E_OK ? nullptr : size_message(rc);
}

// Restores the defaults between runs, since every option writes into the shared pagoril_settings.
void pagoril_reset_settings(void) {
  pagoril_settings = default_settings;
}
