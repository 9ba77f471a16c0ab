#pragma once

#include "app/CommandLine.h"

// Runs what the command line asked for and returns the exit status.
namespace Program {

int run(const CommandLine &commandLine, char *programName);

}
