#pragma once
// The installer's command line. It may come packed: 'Z', the unpacked
// length in four decimal digits, then the uuencoded block of the
// block-sorting compressor, all as one argument. Unpacked (or as it came)
// it is split into arguments at blanks; double quotes enclose an argument
// that holds blanks.
#include <string>
#include <vector>

namespace installer {

// The text of the program's arguments: a packed line (one argument that
// begins with 'Z') as it is, else the arguments joined with quotes where
// they hold blanks.
std::string CommandLineOf(const std::vector<std::string>& arguments);

// Appends the arguments of text. A double quote opens a quoted argument,
// which ends at the next quote (consumed) or at the end of the text; an
// unquoted argument ends at a blank (consumed) or before a quote. Empty
// arguments are dropped, so runs of blanks give nothing:
// x "a b"  c"d"  gives x, a b, c and d.
void SplitCommandLine(const std::string& text, std::vector<std::string>& arguments);

enum class Unpacked {
    kPlain,   // not packed: the text stays as it is
    kDone,    // the unpacked text
    kFailed,  // packed, but the block does not expand
};

// Unpacks a packed command line into out. The length digits that do not
// read as a number give 0 (the block's own size is used).
Unpacked UnpackCommandLine(const std::string& text, std::string& out);

}  // namespace installer
