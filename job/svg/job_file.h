#pragma once
// Reading a job from a file that holds either SVG artwork or a vertex file,
// told apart by content, not by name: the JobReader (job/job_reader.h) the
// command-line tool and the desktop app give their session.

#include <cstddef>
#include <string>
#include <string_view>

#include "job/job_reader.h"

// SVG files larger than this are refused before they are read.
inline constexpr std::size_t kMaxSvgFileBytes = 64u << 20;

// Why an SVG drawing is refused by a build without SVG input (ORVEX_QT off).
inline constexpr const char* kNoSvgInputMessage =
    "SVG input is not available in this build (it was built without Qt); export the drawing as a vertex file";

// True when the bytes are SVG: XML (in any encoding it declares or marks
// with a byte-order mark) whose first element is <svg>.
bool LooksLikeSvg(std::string_view head);

// True when fileName is SVG (LooksLikeSvg on as much of it as it takes to
// reach the first element); false when it is not or cannot be read.
bool IsSvgFile(const std::string& fileName);

// True when fileName starts as a gzip stream does (deflate method).
bool IsGzipFile(const std::string& fileName);

// The job in fileName: SVG imported, anything else read as a vertex file
// (a gzip-compressed file that is no vertex file is refused as such).
// Throws VertexFileError or SvgImportError (both std::runtime_error) with a
// message naming the file; a build without SVG input throws a
// std::runtime_error with kNoSvgInputMessage for an SVG file.
JobFileRead ReadJobFile(const std::string& fileName);
