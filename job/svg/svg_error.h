#pragma once
// The one error the SVG import throws: the message says, for the user, why
// the drawing cannot be imported.

#include <stdexcept>

class SvgImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
