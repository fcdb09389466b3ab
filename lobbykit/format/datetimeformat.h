#pragma once
// common::DateTimeFormat: how the player wants dates and times shown (the
// order of the date, a 12- or 24-hour clock, local time or GMT), kept in the
// persistent settings, and times written in that format: date texts from
// the server in several layouts, time values, the current time and the
// lobby clock. Dates carry the month's abbreviation from the shared string
// tables ("STR_ABBREVIATED_MONTH_1" to "STR_ABBREVIATED_MONTH_12") in the
// place of "<MON>":
//
//   date formats               0 "<MON> %d %Y"   1 "%d <MON> %Y"   2 "%Y <MON> %d"
//   time formats               0 "%I:%M %p"      1 "%H:%M"
//   time formats with seconds  0 "%I:%M:%S %p"   1 "%H:%M:%S"
//
// Texts written in GMT are read as GMT (whatever the machine's zone) and
// local texts with the zone's summer time as it was on that date. Times
// are broken down into the object's own structure: no buffer of the C
// library is shared. The process runs in the "C" locale, so %p is AM or PM.
//
// The settings are three items of the object's chunk of the settings file:
//
//   DateFormat = DD_MON_YYYY        ; MON_DD_YYYY, DD_MON_YYYY, YYYY_MON_DD
//   TimeLocalOrGMT = LOCAL          ; LOCAL or GMT
//   TimeFormat12Or24h = 24          ; 12 or 24
//
// Errors go to the log "common.datetimeformat". Main thread only.
#include <ctime>
#include <string>

#include "lobbykit/export.h"

class CNDRX;

namespace common {

class LOBBYKIT_API DateTimeFormat {
public:
    enum DateFormat {
        DATE_MON_DD_YYYY = 0,
        DATE_DD_MON_YYYY = 1,
        DATE_YYYY_MON_DD = 2,
    };
    enum TimeFormat {
        TIME_12H = 0,
        TIME_24H = 1,
    };
    // The layouts Convert reads (Y year, M month 1-12, D day, h hour,
    // m minute, s second).
    enum InputFormat : int {
        INPUT_YMD_DOTS_HM = 0,           // "Y.M.D h:m"
        INPUT_MDY_SLASHES_HMS_AMPM = 1,  // "M/D/Y h:m:s AM" (or PM)
        INPUT_MDY_DASHES_HMS = 2,        // "M-D-Y h:m:s"
        INPUT_YMD_DOTS = 3,              // "Y.M.D"
        INPUT_ISO8601 = 4,               // "Y-M-DTh:m:sZ"
        INPUT_YMD_DASHES_HM = 5,         // "Y-M-D h:m"
        INPUT_YMD_DASHES = 6,            // "Y-M-D"
    };

    // The process-wide object, made on first use, destroyed at exit.
    static DateTimeFormat& Instance();

    // Day-month-year, 24-hour clock, local time.
    DateTimeFormat();
    DateTimeFormat(const DateTimeFormat&) = default;
    DateTimeFormat& operator=(const DateTimeFormat&) = default;
    virtual ~DateTimeFormat();

    DateFormat GetDFormat() const { return m_dateFormat; }
    void SetDFormat(DateFormat format) { m_dateFormat = format; }
    TimeFormat GetTFormat() const { return m_timeFormat; }
    void SetTFormat(TimeFormat format) { m_timeFormat = format; }
    bool IsLocal() const { return m_local; }
    void SetLocal(bool local) { m_local = local; }
    // Set by Restore.
    bool IsLoaded() const { return m_loaded; }

    // Adds the three settings as items at the container's cursor (no
    // "DateFormat" for a date format outside 0-2); false when an item
    // cannot be added.
    bool Store(CNDRX& settings) const;
    // Reads the settings from the container's current chunk: a missing item
    // or another value keeps the setting. Marks the object loaded and sends
    // "DateTimeFormat.Loaded" (also after values it could not use).
    void Restore(CNDRX& settings);

    // strftime of the time (at most 63 characters, else empty) with its
    // first "<MON>" replaced by the month's abbreviation. Empty for a null
    // time or format.
    std::string Format(const tm* time, const char* format) const;

    // The current time (of the installed clock) in the fixed formats.
    std::string GetCurrentDateMDY();
    std::string GetCurrentDateDMY();
    std::string GetCurrentDateYMD();
    std::string GetCurrentTime12h();
    std::string GetCurrentTime24h();

    // A date text of the layout, given in GMT or local time, as the date
    // and, for layouts with a time, " " and the time, in the player's
    // formats and zone. A text that does not fit its layout, or an unknown
    // layout, is logged and answered unchanged.
    std::string Convert(std::string text, InputFormat layout, bool textIsGMT, bool withSeconds);
    // Seconds since 1970 as date, " " and time; empty (logged) for a time
    // the C library cannot break down.
    std::string Convert(long time, bool withSeconds);
    // "%H:%M" of the lobby clock: local time, GMT, or as the player chose
    // (LOBBY_CLOCK_FORMAT of the brand's configuration). The time is local;
    // it is turned into GMT in place when GMT is shown.
    std::string ConvertLobbyTime(tm& time);

private:
    // The current time broken down as the player's zone shows it.
    void GetCurrent(tm*& current);
    // The current time in the format.
    std::string CurrentText(const char* format);
    // The fields, read as GMT, become local time; and the other way round.
    void GMT2Local(tm& time) const;
    void Local2GMT(tm& time) const;
    std::string DateText(const tm& time) const;
    std::string DateAndTime(const tm& time, bool withSeconds) const;

    DateFormat m_dateFormat = DATE_DD_MON_YYYY;
    TimeFormat m_timeFormat = TIME_24H;
    bool m_local = true;
    tm m_current{};
    bool m_loaded = false;
};

} // namespace common
