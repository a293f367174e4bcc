/*
 * Holds one process-wide clock state behind a mutex and serves the current time, random bytes and
 * time-stamp text from it. While `fix` has set the state, `now` returns the stored time and
 * `randomBytes` draws from a seeded splitmix64 sequence. After `release`, they go back to the
 * system clock and OpenSSL's generator. A test must call `fix` before the calls it wants
 * reproducible. `pdfDateString` and `pdfDateToXmp` format and convert dates without touching that
 * state.
 */
#include "Clock.h"

#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

namespace pdfedit {
namespace {

// `fixedTime` and `seedState` are read only while `fixed` is true. `seedState` advances on every
// draw, so two fixed draws differ.
struct ClockState {
    std::mutex lock;
    bool fixed = false;
    LocalTime fixedTime;
    std::uint64_t seedState = 0;
};

// A function-local static, so it is built on first use and shared by every thread.
ClockState& state()
{
    static ClockState s;
    return s;
}

// splitmix64: a small, well-mixed sequence; good enough for reproducible test bytes.
std::uint64_t nextSeeded(std::uint64_t& s)
{
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// `millis`, when asked for, is 0..999 taken from the epoch count. `tm_gmtoff` is seconds east of
// UTC, so 19800 gives an offset of 330 minutes.
LocalTime realNow(int* millis)
{
    const auto tp = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(tp);
    if (millis)
        *millis = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.utcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
    return t;
}

} // namespace

namespace engine_clock {

LocalTime now()
{
    ClockState& s = state();
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.fixed)
            return s.fixedTime;
    }
    return realNow(nullptr);
}

void randomBytes(std::uint8_t* out, std::size_t count)
{
    ClockState& s = state();
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.fixed) {
            // Each draw supplies 8 bytes, low byte first. With count 10 there are two draws and
            // only 2 bytes of the second are used; the other 6 are dropped, so the sequence
            // position depends on the counts asked for.
            for (std::size_t i = 0; i < count; i += 8) {
                std::uint64_t v = nextSeeded(s.seedState);
                for (std::size_t k = 0; k < 8 && i + k < count; ++k)
                    out[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
            }
            return;
        }
    }
    // `RAND_bytes` takes an int count and returns 1 on success; a zero request ends here.
    if (count == 0)
        return;
    if (RAND_bytes(out, static_cast<int>(count)) != 1) {
        // The system generator failed: fall back to the standard library's so that names
        // and identifiers are still produced (they need to be unique, not secret).
        static std::random_device rd;
        // Only the low 8 bits of each `random_device` result are kept.
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<std::uint8_t>(rd());
    }
}

std::string timeStampText()
{
    int millis = 0;
    LocalTime t;
    // `millis` stays 0 while the clock is fixed, so the text repeats for the same fixed time.
    if (isFixed()) {
        t = now();
    } else {
        t = realNow(&millis);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, millis);
    return buf;
}

void fix(const LocalTime& t, std::uint64_t seed)
{
    ClockState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.fixed = true;
    s.fixedTime = t;
    s.seedState = seed;
}

void release()
{
    ClockState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.fixed = false;
}

bool isFixed()
{
    ClockState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.fixed;
}

} // namespace engine_clock

std::string pdfDateString(const LocalTime& t)
{
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                          t.minute, t.second);
    std::string s(buf, static_cast<std::size_t>(n));
    // A nonzero offset is written as sign, hours and minutes; for example, -330 becomes "-05'30'".
    if (t.utcOffsetMinutes == 0) {
        s += 'Z';
    } else {
        const int off = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
        n = std::snprintf(buf, sizeof buf, "%c%02d'%02d'", t.utcOffsetMinutes < 0 ? '-' : '+', off / 60,
                          off % 60);
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

std::string pdfDateNow()
{
    return pdfDateString(engine_clock::now());
}

std::string pdfDateToXmp(const std::string& pdfDate)
{
    std::size_t p = 0;
    if (pdfDate.compare(0, 2, "D:") == 0)
        p = 2;
    auto digits = [&](std::size_t at, std::size_t n) {
        if (at + n > pdfDate.size())
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (pdfDate[at + i] < '0' || pdfDate[at + i] > '9')
                return false;
        return true;
    };
    // Without four year digits the input is not taken as a date and comes back as it was.
    if (!digits(p, 4))
        return pdfDate;
    std::string out = pdfDate.substr(p, 4);
    p += 4;
    // Month, day; then hours and minutes go together (XMP has no hour-only form), seconds.
    if (!digits(p, 2))
        return out;
    out += '-' + pdfDate.substr(p, 2);
    p += 2;
    if (!digits(p, 2))
        return out;
    out += '-' + pdfDate.substr(p, 2);
    p += 2;
    // The hour is taken only together with its minutes (four digits); an hour alone ends the
    // output at the day.
    if (!digits(p, 4))
        return out;
    out += 'T' + pdfDate.substr(p, 2) + ':' + pdfDate.substr(p + 2, 2);
    p += 4;
    if (digits(p, 2)) {
        out += ':' + pdfDate.substr(p, 2);
        p += 2;
    }
    // Nothing after the time means no zone is written.
    if (p >= pdfDate.size())
        return out;
    const char sign = pdfDate[p];
    if (sign == 'Z' || sign == 'z') {
        out += 'Z';
    } else if (sign == '+' || sign == '-') {
        ++p;
        // Hours and minutes default to "00" and the apostrophe is optional. So "+05'30'" gives
        // "+05:30", "-08" gives "-08:00" and a bare "+" gives "+00:00"; any other character adds
        // no zone.
        std::string hh = "00", mm = "00";
        if (digits(p, 2)) {
            hh = pdfDate.substr(p, 2);
            p += 2;
            if (p < pdfDate.size() && pdfDate[p] == '\'')
                ++p;
            if (digits(p, 2))
                mm = pdfDate.substr(p, 2);
        }
        out += sign + hh + ':' + mm;
    }
    return out;
}

} // namespace pdfedit
