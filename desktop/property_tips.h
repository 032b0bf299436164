#pragma once
// The tool tip of each row of the properties dialog: what the value does to
// the cut, in a sentence or two.

#include <string>

#include "desktop/properties_rows.h"

// Empty for a row nobody has described yet (the dialog test finds it).
std::string PropertyTip(const PropertyRow& row);
