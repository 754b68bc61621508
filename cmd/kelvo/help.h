#pragma once

// kelvo's own help screen: the summary as a title, the long description, the usage line, the
// subcommands and every flag with its value type and default, in the formatter's help styles.

#include <string>

#include "internal/cli/command.h"
#include "internal/output/style.h"

namespace kelvo::app {

struct HelpStyles {
  output::TextStyle title;
  output::TextStyle section;
  output::TextStyle command;
  output::TextStyle flag;
};

// The styled screen of `command`. Styles only wrap texts (padding included); whether they
// emit anything is up to the terminal.
std::string RenderHelp(const cli::Command& command, const HelpStyles& styles);

// A help renderer showing RenderHelp with the styles of a coloured text formatter, or
// calling `standard` when --no-color is on for this command line.
cli::HelpFunc NewStyledHelp(cli::HelpFunc standard);

}  // namespace kelvo::app
