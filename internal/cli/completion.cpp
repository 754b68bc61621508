#include "internal/cli/completion.h"

#include <ostream>

#include <fmt/format.h>

#include "internal/cli/command.h"
#include "internal/cli/completion_scripts.h"

namespace kelvo::cli {

void AddCompletionCommands(Command& root) {
  const std::string program = root.Name();
  Command& completion = root.AddCommand({
      .use = "completion",
      .summary = "Generate the autocompletion script for the specified shell",
      .long_description = fmt::format(
          "Generate the autocompletion script for {0} for the specified shell.\n"
          "The script completes commands, flags and the values {0} knows when you press\n"
          "Tab. See each sub-command's help for how to load it.",
          program),
  });
  for (const ShellScript& shell : ShellScripts()) {
    auto script = shell.script;
    completion.AddCommand({
        .use = std::string(shell.shell),
        .summary = fmt::format("Generate the autocompletion script for {}", shell.shell),
        .long_description =
            fmt::format(fmt::runtime(shell.how_to_load), program, program, program, program),
        .flags = {BoolFlag("no-descriptions", false, "disable completion descriptions")},
        .run =
            [script](const Context& ctx) {
              const Command& command = ctx.command();
              command.Out() << script(command.Root().Name(), !ctx.GetBool("no-descriptions"));
              command.Out().flush();
            },
    });
  }

  Command& request = root.AddCommand({
      .use = std::string(kCompleteRequestName) + " [words]",
      .summary = "Answer a completion script's request for candidates",
      .run =
          [](const Context& ctx) {
            Command& command = ctx.command();
            command.Out() << FormatCompletions(Complete(command.Root(), ctx.Args()));
            command.Out().flush();
          },
      .hidden = true,
      // The words are a command line being typed: its flags are not the request's own.
      .disable_flag_parsing = true,
  });
  // The request only reads the command tree. Settings are of no use to it, and a broken
  // configuration file must not break completion, so the root's hook is not run for it.
  request.SetPersistentPreRun([](const Context&) {});
}

}  // namespace kelvo::cli
