// UTF-8 written from code points and UTF-8 turned into UTF-16BE code units.
#include "Unicode.h"

#include <gtest/gtest.h>

using namespace pdfsyntax;

TEST(Unicode, Utf8FromCodePoints) {
    const struct {
        char32_t cp;
        std::string utf8;
    } cases[] = {
        {U'A', "A"},
        {0xE9, "\xC3\xA9"},                   // é
        {0x674E, "\xE6\x9D\x8E"},             // 李
        {0x1F600, "\xF0\x9F\x98\x80"},        // outside the basic plane
        {0xD800, "\xEF\xBF\xBD"},             // a lone surrogate is no character
        {0x110000, "\xEF\xBF\xBD"},           // beyond Unicode
    };
    for (const auto& c : cases) {
        std::string out;
        AppendUtf8(out, c.cp);
        EXPECT_EQ(out, c.utf8) << std::hex << static_cast<unsigned>(c.cp);
    }
}

TEST(Unicode, Utf16BeFromUtf8) {
    const struct {
        std::string utf8, utf16;
    } cases[] = {
        {"", ""},
        {"Ab", std::string("\0A\0b", 4)},
        {"\xE6\x9D\x8E\xE9\x9B\xB7", "\x67\x4E\x96\xF7"},        // 李雷
        {"\xF0\x9F\x98\x80", std::string("\xD8\x3D\xDE\x00", 4)},   // a surrogate pair
        {"Jos\xC3\xA9", std::string("\0J\0o\0s\0\xE9", 8)},
        {"\xE6\x9D", std::string("\x01\x9D", 2)},                 // cut short: read leniently, no overrun
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16BeOf(c.utf8), c.utf16) << c.utf8;
}
