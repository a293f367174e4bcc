// The ini-file reader on arbitrary text: every section and key is read in each form, one key
// is written and the file flushed.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/vm-fuzz-ini-" + std::to_string(::getpid()) + ".ini";
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    vmutil::IniFile ini(path);
    for (const std::string& section : ini.sections()) {
        for (const std::string& key : ini.keys(section)) {
            (void)ini.readString(section, key, "");
            (void)ini.readInteger(section, key, 0);
            (void)ini.readFloat(section, key, 0);
        }
    }
    ini.writeString("Form1", "Key", std::string(reinterpret_cast<const char*>(data), size < 16 ? size : 16));
    ini.deleteKey("word", "x");
    (void)ini.flush();
    return 0;
}
