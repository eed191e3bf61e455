// Resolves the --input argument into the list of PNG files to feed, in order.
#pragma once

#include <string>
#include <vector>

namespace lumenrender {

// `source` is one of:
//  - a folder: every *.png in it (any case of the extension), sorted by name;
//  - a printf-style pattern with one integer conversion (%d, %4d, %04d; "%%"
//    for a literal percent sign): the consecutive files from index 0, or from 1
//    when there is no file 0;
//  - a single PNG file.
// False with a message when nothing usable is found or the pattern is malformed.
bool ResolveInput(const std::string& source, std::vector<std::string>* files, std::string* error);

// Validates a pattern and formats it for one index. False for a pattern
// without exactly one integer conversion or with any other conversion.
bool FormatPattern(const std::string& pattern, int index, std::string* out);

}  // namespace lumenrender
