#pragma once

// The command tree of kelvo. Each command group lives in its own file and adds itself to
// the root with one Add...Commands function.

#include <memory>

#include "internal/cli/command.h"

namespace kelvo::app {

// The root with its global flags, pre-run hook and styled help, and every command below it.
std::unique_ptr<cli::Command> NewRootCommand();

void AddVersionCommand(cli::Command& root);   // version.cpp
void AddInfoCommands(cli::Command& root);     // info.cpp: about, info
void AddConfigCommands(cli::Command& root);   // config.cpp
void AddDiscoverCommand(cli::Command& root);  // discover.cpp
void AddRunnersCommands(cli::Command& root);  // runners.cpp
void AddMachineCommands(cli::Command& root);  // machine.cpp
void AddDrivesCommands(cli::Command& root);   // drives.cpp
void AddStreamsCommands(cli::Command& root);  // streams.cpp
void AddFilesCommands(cli::Command& root);    // files.cpp
void AddFsCommands(cli::Command& root);       // fs.cpp
void AddSettingsCommands(cli::Command& root);  // settings.cpp
void AddBasicCommands(cli::Command& root);     // basic.cpp

// Below machine: machine_type.cpp (type), machine_screen.cpp (screen, menu); run.cpp.
void AddMachineTypeCommand(cli::Command& machine);
void AddMachineScreenCommands(cli::Command& machine);
void AddRunCommand(cli::Command& root);

}  // namespace kelvo::app
