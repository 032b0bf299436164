#pragma once
// What reading a job said the user should know, as the command-line tool
// shows it.

#include <ostream>
#include <string>
#include <vector>

// Writes each warning about fileName on err as
// "orvexprint <command>: warning: "<fileName>": <warning>".
void PrintJobWarnings(const std::vector<std::string>& warnings, const std::string& fileName,
                      const std::string& command, std::ostream& err);
