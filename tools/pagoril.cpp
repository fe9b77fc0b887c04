// The codepage file builder of pagoril: its settings and options, its help
// text, and the run that turns codepage arguments and PSF fonts into one CPI
// file in the FONT, FONT.NT or DRFONT layout.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cnvshell.h"
#include "mappings.h"
#include "pagoril.h"
#include "psfalloc.h"

const char *cnv_progname = "PAGORIL";

namespace {

constexpr char default_device[] = "EGA     ";
constexpr int layout_font = 0;
constexpr int inter = 1;  // interleaved codepage sections
constexpr char options_help[] =
    "Options are: --device=<device name>\n"
    "             --comment=<comment>\n"
    "             --drfont: DRFONT output format\n"
    "             --nt: FONT.NT output format\n"
    "             --verbose: List each file as it is processed\n";

int drfont = 0;
int nt = 0;
int verbose = 0;
char device[9] = "EGA     ";
char msgbuf[1000] = "";
char helpbuf[2048] = "";

constexpr std::size_t max_comment = sizeof msgbuf - 1;

bool same_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The model and the PSF font of one run, released on every way out.
struct run_state {
  cpi_file model;
  psf_file psf;
  int codepage = -1;  // none yet
  const psf_mapping *map = nullptr;

  run_state() {
    cpi_new(&model, layout_font);
    psf_file_new(&psf);
  }
  ~run_state() {
    psf_file_delete(&psf);
    cpi_delete(&model);
  }
  run_state(const run_state &) = delete;
  run_state &operator=(const run_state &) = delete;
};

const char *select_codepage(run_state &run, const char *arg) {
  pagoril_codepage_arg parsed;
  if (const char *message = pagoril_parse_codepage(arg, &parsed)) return message;
  run.codepage = parsed.pca_number;
  run.map = psf_find_mapping(parsed.pca_mapping_name.c_str());
  if (run.map == nullptr) {
    std::fprintf(stderr,
                 "Warning: This program contains no mapping for codepage %d.\n"
                 "The first 256 characters of provided PSFs will be used.\n",
                 run.codepage);
  } else if (verbose) {
    std::fprintf(stderr, "Processing codepage %d\n", run.codepage);
  }
  return nullptr;
}

const char *add_font_file(run_state &run, const char *fname) {
  if (run.codepage < 0) return "No codepage specified for first PSF file.";
  if (verbose) std::fprintf(stderr, "Processing file: '%s'\n", fname);
  const char *message = pagoril_read_font(fname, &run.psf);
  if (message == nullptr) {
    message = pagoril_add_font(&run.model, run.codepage, run.map, &run.psf, fname, device);
  }
  psf_file_delete(&run.psf);
  return message;
}

int attach_comment(cpi_file *model) {
  const std::size_t len = std::strlen(msgbuf);
  if (len == 0) return PSF_E_OK;
  auto *copy = static_cast<std::uint8_t *>(psf_malloc(len));
  if (copy == nullptr) return PSF_E_NOMEM;
  std::memcpy(copy, msgbuf, len);
  model->cpi_comment = copy;
  model->cpi_commentlen = static_cast<std::uint32_t>(len);
  return PSF_E_OK;
}

// Puts the model into the chosen layout, attaches the comment and writes it.
int finish(cpi_file *model, std::FILE *out) {
  int rc = PSF_E_OK;
  if (drfont) {
    rc = cpi_crush(model);
  } else {
    rc = cpi_bloat(model);
    if (nt) std::memcpy(model->cpi_format, "FONT.NT", sizeof model->cpi_format);
  }
  const int comment_rc = attach_comment(model);
  if (comment_rc != PSF_E_OK) rc = comment_rc;
  if (rc == PSF_E_OK) rc = cpi_savefile(model, out, inter);
  // The shell does not close the standard output, so a full disk would go
  // unnoticed there without this flush.
  if (rc == PSF_E_OK && std::fflush(out) != 0) rc = PSF_E_ERRNO;
  return rc;
}

}  // namespace

const char *cnv_set_option(int /*long_form*/, char *name, const char *value) {
  if (same_ignoring_case(name, "drfont")) {
    drfont = 1;
  } else if (same_ignoring_case(name, "nt")) {
    nt = 1;
  } else if (std::strcmp(name, "verbose") == 0) {
    verbose = 1;
  } else if (std::strcmp(name, "device") == 0) {
    std::snprintf(device, sizeof device, "%-8.8s", value);
  } else if (std::strcmp(name, "comment") == 0) {
    const std::string_view comment = std::string_view(value).substr(0, max_comment);
    comment.copy(msgbuf, comment.size());
    msgbuf[comment.size()] = '\0';
  } else {
    std::snprintf(helpbuf, sizeof helpbuf, "Unknown option: %.2000s\n", name);
    return helpbuf;
  }
  return nullptr;
}

const char *cnv_help(void) {
  // The program name is cut so that the option lines always fit.
  std::snprintf(helpbuf, sizeof helpbuf,
                "Builds a .CPI codepage from one or more .PSF fonts\n\n"
                "Syntax: %.1500s +nnn source.psf source.psf +nnn source.psf ... target.cpi \n\n"
                "%s",
                cnv_progname, options_help);
  return helpbuf;
}

const char *cnv_multi(int count, char **names, std::FILE *out) {
  if (drfont && nt) return "Output format can't be both DRFONT and FONT.NT";
  run_state run;
  for (int i = 0; i < count; ++i) {
    const char *name = names[i];
    const char *message =
        pagoril_is_codepage_arg(name) ? select_codepage(run, name) : add_font_file(run, name);
    if (message != nullptr) return message;
  }
  const int rc = finish(&run.model, out);
  return rc == PSF_E_OK ? nullptr : psf_error_string(rc);
}

void pagoril_reset_settings(void) {
  drfont = 0;
  nt = 0;
  verbose = 0;
  std::memcpy(device, default_device, sizeof device);
  msgbuf[0] = '\0';
}
