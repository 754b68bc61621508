#pragma once

// What BASIC makes of a line typed at its READY prompt. The simulator runs no BASIC: it
// knows the commands that load, start, list and clear a program, in the forms people type
// them (LOAD"NAME",8,1, RUN, LIST 10-20 and NEW, with the keyword abbreviations L<shift-O>,
// R<shift-U> and L<shift-I>), and answers everything else as BASIC answers a line it cannot
// run.

#include <string>
#include <string_view>

namespace kelvo::sim {

struct DirectLine {
  enum class Kind {
    kEmpty,            // nothing but spaces: BASIC waits for the next line
    kLoad,             // LOAD ["name" [, device [, secondary]]]
    kRun,              // RUN [line]
    kList,             // LIST [from][-[to]]
    kNew,              // NEW
    kSyntaxError,      // anything else
    kIllegalQuantity,  // a device or secondary address above 255
  };
  Kind kind = Kind::kEmpty;
  std::string file_name;  // PETSCII, as typed between the quotes
  int device = 1;         // the datasette when none is given
  int secondary = 0;
  int list_from = 0;  // the range LIST shows, both ends included
  int list_to = 65535;
};

// `line` is the PETSCII text the screen editor read off the screen.
DirectLine ParseDirectLine(std::string_view line);

}  // namespace kelvo::sim
