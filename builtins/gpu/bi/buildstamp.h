// The build time in seconds since 1970, from the compiler's date and time texts (taken as UTC).
#pragma once

#include <cstdint>

namespace Corvantis::GPU {

namespace buildstamp_detail {

constexpr int digit(char c)
{
    return c == ' ' ? 0 : c - '0';
}

constexpr int monthFromText(const char* m)
{
    const char* names = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int i = 0; i < 12; ++i) {
        if (names[3 * i] == m[0] && names[3 * i + 1] == m[1] && names[3 * i + 2] == m[2]) {
            return i + 1;
        }
    }
    return 1;
}

// Days from 1970-01-01 to the given civil date.
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace buildstamp_detail

// date as "Mmm dd yyyy", time as "hh:mm:ss".
constexpr uint32_t buildTimeStamp(const char* date, const char* time)
{
    using namespace buildstamp_detail;
    const int month = monthFromText(date);
    const int day = digit(date[4]) * 10 + digit(date[5]);
    const int year = digit(date[7]) * 1000 + digit(date[8]) * 100 + digit(date[9]) * 10 +
                     digit(date[10]);
    const int hours = digit(time[0]) * 10 + digit(time[1]);
    const int minutes = digit(time[3]) * 10 + digit(time[4]);
    const int seconds = digit(time[6]) * 10 + digit(time[7]);
    const int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return static_cast<uint32_t>(days * 86400 + hours * 3600 + minutes * 60 + seconds);
}

static_assert(buildTimeStamp("Jan  1 1970", "00:00:00") == 0);
static_assert(buildTimeStamp("Mar  1 2000", "01:02:03") == 951872523);

}  // namespace Corvantis::GPU
