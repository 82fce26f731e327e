// Tests that fix the clock: clockAt gives the broken-down local time of a
// calendar date and time of day (month 1 to 12), for a localTime hook.

#ifndef TEST_SUPPORT_CLOCK_H
#define TEST_SUPPORT_CLOCK_H

#include <ctime>

inline std::tm clockAt(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

#endif
