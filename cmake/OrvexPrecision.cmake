# The command text is worked out in long double and matches other builds byte
# for byte only where long double is the 80-bit extended type (x86-64). Say so
# when it is not; the build goes on either way.

include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
#include <limits>
static_assert(std::numeric_limits<long double>::digits == 64 &&
              std::numeric_limits<long double>::max_exponent == 16384, "not 80-bit extended");
int main() { return 0; }
]=] ORVEX_LONG_DOUBLE_IS_EXTENDED)
if(NOT ORVEX_LONG_DOUBLE_IS_EXTENDED)
  message(WARNING "long double is not the 80-bit extended type on this platform: the program builds and "
                  "works, but its command text can differ from an x86-64 build in the direction of "
                  "ill-conditioned loops, a few joint vertices and the order of paths at equal distance.")
endif()
