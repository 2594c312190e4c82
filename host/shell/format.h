// Text formatting: printf-style formats and the display form of numbers.
#pragma once

#include <string>
#include <vector>

namespace qxsh {

// One argument item of a printf-style format: a text or a number. Integer classes keep their
// exact value in `number` (long double holds every 64-bit integer). %s takes what is left of a
// text; any other conversion takes one of its characters (%d of 'A' prints 65).
struct FormatItem {
    bool isText = false;
    std::string text;
    long double number = 0;
};

// Formats items with a printf-style format, cycling the format while items remain.
// Supports %d %i %u %f %e %E %g %G %s %c %x %X %% with flags, width and precision (also '*'),
// and the escapes \n \t \r \\ \a \b \f \v in the format. Throws std::invalid_argument for
// a malformed conversion.
std::string formatItems(const std::string& format, const std::vector<FormatItem>& items);

// A real number as %.15g, with Inf, -Inf and NaN spelled so, and negative zero as 0.
std::string formatReal(double v);

// An exact integer value.
std::string formatInteger(long double v);

// A complex number as a+bi (a-bi when the imaginary part is negative).
std::string formatComplex(double re, double im);

}  // namespace qxsh
