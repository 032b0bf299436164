#pragma once
// Writing a finished job's command text to the file the user chose for the
// port "File Output".

#include <string>

#include "comm/ports/output_port.h"

// Writes exactly text to fileName. A regular file (or a new one, or the file
// a symbolic link points to) is replaced whole by ReplaceFileContents: a
// failed write leaves the old file as it was, permissions are kept, and a
// folder, a read-only file or a missing folder is refused. A named pipe or a
// character device is written through, as a stream; a pipe nobody reads
// fails at once. Failed with the reason on any error.
Result WriteCommandFile(const std::string& fileName, const std::string& text);
