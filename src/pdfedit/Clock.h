#pragma once
// The engine's one source of the current time and of random bytes.
//
// Dates written into documents (/CreationDate, /ModDate, XMP dates), new /ID strings, image
// resource names and AES initialisation vectors all come from here, so a test can fix both
// and compare a saved file byte for byte. The fixed random source is a seeded sequence (not
// a constant), so two draws in one run still differ, as real random bytes would.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pdfedit {

// A moment of local time with the zone offset in force at that moment.
struct LocalTime {
    int year = 1970;
    int month = 1;             // 1..12
    int day = 1;               // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int utcOffsetMinutes = 0;  // local time minus UTC, daylight saving included (east positive)
};

namespace engine_clock {

// The current local time, or the fixed time while one is set.
LocalTime now();

// Fills `out` with `count` random bytes (OpenSSL's generator), or with the next bytes of the
// seeded sequence while one is set.
void randomBytes(std::uint8_t* out, std::size_t count);

// Text made from the current date and time with millisecond precision, mixed into digests
// that must differ between calls (document /ID, image names). Stable while the clock is fixed.
std::string timeStampText();

// Tests: fix the clock and start a seeded random sequence; release goes back to the real ones.
void fix(const LocalTime& t, std::uint64_t seed);
void release();
bool isFixed();

// Fixes the clock and the random sequence for one scope (tests).
class ScopedFixedClock {
public:
    ScopedFixedClock(const LocalTime& t, std::uint64_t seed) { fix(t, seed); }
    ~ScopedFixedClock() { release(); }
    ScopedFixedClock(const ScopedFixedClock&) = delete;
    ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;
};

} // namespace engine_clock

// "D:" + yyyymmddhhmmss + zone: "Z" for offset 0, else "+hh'mm'" or "-hh'mm'".
std::string pdfDateString(const LocalTime& t);
// The current date as a PDF date string.
std::string pdfDateNow();
// A PDF date string in XMP form: yyyy-mm-ddThh:mm:ss followed by "Z" or "+hh:mm"/"-hh:mm".
// Missing trailing parts are left out; text that is not a PDF date comes back unchanged.
std::string pdfDateToXmp(const std::string& pdfDate);

} // namespace pdfedit
