#pragma once

// What BASIC makes of a line typed at its READY prompt. The simulator runs no BASIC: it
// knows the two commands that load and start a program from disk, in the forms people
// type them (LOAD"NAME",8,1 and RUN, with the keyword abbreviations L<shift-O> and
// R<shift-U>), and answers everything else as BASIC answers a line it cannot run.

#include <string>
#include <string_view>

namespace kelvo::sim {

struct DirectLine {
  enum class Kind {
    kEmpty,            // nothing but spaces: BASIC waits for the next line
    kLoad,             // LOAD ["name" [, device [, secondary]]]
    kRun,              // RUN [line]
    kSyntaxError,      // anything else
    kIllegalQuantity,  // a device or secondary address above 255
  };
  Kind kind = Kind::kEmpty;
  std::string file_name;  // PETSCII, as typed between the quotes
  int device = 1;         // the datasette when none is given
  int secondary = 0;
};

// `line` is the PETSCII text the screen editor read off the screen.
DirectLine ParseDirectLine(std::string_view line);

}  // namespace kelvo::sim
