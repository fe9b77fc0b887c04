// Command-line grammar shared by both converter shells: which arguments are
// options, the help and version switches, and handing each option to the
// converter.
#pragma once

namespace shell {

// Replaces cnv_progname with the invocation name unless that is missing or
// empty.
void take_program_name(int argc, char **argv);

// True when arg is written as an option: it begins with "-" (a lone "-" is a
// file name: the standard input or output), or with "/" and holds no further
// "/" before its first "=" (an absolute path is a file name).
bool isarg(const char *arg);

// What one command-line argument turned out to be.
enum class Argument { file_name, option, help, version, refused };

// Looks at one argument: "--" sets end_of_options, the help and version
// switches ask for those, and every other option goes to the converter. A
// refused option has been reported when this returns.
Argument scan_argument(const char *arg, bool &end_of_options);

// Prints the converter's help text and a line feed on the standard output;
// returns the exit status of a run that asked for help.
int help();

// Prints the program's name and the toolkit's version; returns the exit
// status of a run that asked for it.
int version();

// Splits option text (what follows "-", "/" or "--") into name and value at
// its first "=" and hands them to the converter; the value is null when there
// is no "=". False when the converter refused the option, or memory ran out
// for it, which has then been reported.
bool handle_option(int long_form, const char *text);

}  // namespace shell
