#pragma once
// Calendar values in the machine's local time zone: the plain record TDate
// with its free functions, the classes BDateTime, BDate and BTime, the
// conversion of a server's UTC date-time text to local time, and helpers
// that read the local clock. Nothing throws.
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>

#include "basekit/export.h"

struct BASEKIT_API TDate {
    int16_t second;
    int16_t minute;
    int16_t hour;
    int16_t day;      // 1-31
    int16_t month;    // 1-12
    int16_t year;     // four digits
    int16_t weekday;  // 0 = Sunday
    int16_t yearDay;  // 0-365
};

BASEKIT_API void GetCurrentDate(TDate* date);
// 1 when month and day make a date of the Gregorian calendar in that year.
BASEKIT_API int VerifyDate(const TDate* date);
// 1, -1 or 0 over year, month, day, hour, minute and second.
BASEKIT_API int CompareDate(const TDate& a, const TDate& b);
// 0 to 11 from the first three characters ("Jan" ... "Dec", case counts); -1 otherwise.
BASEKIT_API int GetMonthIndexFromString(const char* text);

class BASEKIT_API BDateTime : public TDate {
public:
    BDateTime();
    virtual ~BDateTime() = default;
    virtual bool operator<(const BDateTime& other) const;
};

class BASEKIT_API BDate : public BDateTime {
public:
    BDate();                         // today
    explicit BDate(const char* text);  // YYYYMMDD
    virtual bool bIsValid() const;
    // Reads YYYYMMDD; 0 for null or a shorter text (the date is unchanged).
    virtual int SetDate(const char* text);
    virtual bool operator<(const BDate& other) const;
    using BDateTime::operator<;
    // Writes "%4d%02d%02d"; out holds at least 12 characters.
    void GetDate(char* out) const;
};

class BASEKIT_API BTime : public TDate {
public:
    BTime() {}  // leaves the fields as they are
    BTime(const BTime& other) : TDate(other) {}
    BTime& operator=(const BTime& other) = default;
    virtual ~BTime() = default;
    virtual bool operator<(const BTime& other) const;
};

// "YYYY-MM-DD hh:mm:ss" when year, month and day are all set; nothing otherwise.
BASEKIT_API std::ostream& operator<<(std::ostream& out, const BDateTime& value);
// One blank-delimited word: YYYY?MM?DD, and with 17 characters or more ?hh?mm?ss.
BASEKIT_API std::istream& operator>>(std::istream& in, BDateTime& value);

// A UTC date-time "YYYY-MM-DD hh:mm" as local time in the same form.
BASEKIT_API std::string ConvertDateTimeStringToLocaltime(const std::string& text);
// A new array of 128 characters with the local date "%Y-%m-%d"; the caller
// releases it with delete[]. Null when the local time cannot be had.
BASEKIT_API char* xGetDateString();
// The C library's local time fields (month 0-11, year since 1900); 1, or 0.
BASEKIT_API long xGetDateInfo(long& second, long& minute, long& hour, long& day, long& month, long& year, long& weekday,
                  long& yearDay, long& daylightSaving);

// The nine fields of the C time structure for seconds since 1970; the
// structure stays unchanged for a time the C library rejects.
BASEKIT_API void xLocalTime(int64_t time, tm& out);
BASEKIT_API void xGmtTime(int64_t time, tm& out);
// The current local time as "Www Mmm dd hh:mm:ss.<milliseconds>".
BASEKIT_API std::string xGetLocalTime();
// Reads "Mon d yyyy h:mm AM" (month name, day, year, hour, one separator,
// minute, "AM"/"PM"). 12 AM is hour 0, 12 PM hour 12.
BASEKIT_API bool GetDateFromString(const std::string& text, TDate& date);
