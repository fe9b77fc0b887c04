// Entry points that a converter provides to the converter shells. The shell
// owns main: it parses the command line, hands options to the converter,
// opens the streams, runs the converter and reports its answer.
#pragma once

#include <cstdio>

// Program name for messages; the converter initialises it with its default
// name and the shell replaces it with the invocation name when that is not
// empty.
extern const char *cnv_progname;

// One option as it comes: long_form is 1 for "--name", 0 for "-name" or
// "/name"; value is null when no "=" was given (and empty for "name=").
// The converter may change name in place. Returns null when the option is
// accepted, else a one-line message without a line end, which the shell
// prints after the program name.
const char *cnv_set_option(int long_form, char *name, const char *value);

// The help text.
const char *cnv_help(void);

// Two-file shell, before cnv_execute: the name of the input as the user gave
// it ("-" for the standard input), for messages about it.
void cnv_name_input(const char *name);

// Two-file shell: converts input to output. Null on success, else a message.
const char *cnv_execute(std::FILE *input, std::FILE *output);

// Multi-file shell, asked once the options are applied: false when the run
// writes no file (it only lists something on the standard output), so that
// every name is an input and no output is opened.
bool cnv_has_output(void);

// Multi-file shell: count input names in names[0..count-1], then the output
// name in names[count] ("-" for the standard output), which the converter may
// look at to refuse overwriting one of its inputs. The stream is a temporary
// file beside a named output until the run has succeeded, so a refusal or
// failure leaves an existing file of that name as it was. Null on success,
// else a message.
const char *cnv_multi(int count, char **names, std::FILE *output);
