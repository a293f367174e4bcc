#include "UtilUnit.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "FileOps.h"
#include "UtilPaths.h"

namespace vmutil {

namespace {

struct UnitState {
    bool computed = false;
    bool iniOverridden = false;
    std::string defaultIniPath;
    std::string standardIniPath;
    std::string scratchFolderPath;
    std::string moduleExtension;
    std::function<void()> pump;
};

UnitState& State() {
    static UnitState s;
    return s;
}

// The folder for the program's own files: beside the executable when that folder is
// writable (a build tree, a portable copy), otherwise the user's configuration folder.
std::string SettingsFolder() {
    const std::string exeFolder = ExeFolder();
    if (!exeFolder.empty() && exeFolder != "/" && ::access(exeFolder.c_str(), W_OK) == 0) return exeFolder;
    return ConfigFolder() + "/";
}

void Compute() {
    UnitState& s = State();
    if (s.computed) return;
    s.computed = true;
    const std::string module = ModuleFileName();
    const std::string base = FileBaseName(module, false);
    const std::string folder = SettingsFolder();
    s.standardIniPath = folder + base + ".ini";
    if (!s.iniOverridden) s.defaultIniPath = s.standardIniPath;
    s.scratchFolderPath = folder + "temp_" + base + "/";
    s.moduleExtension = FileExtension(module, true, lcLower);
}

} // namespace

const std::string& DefaultIniPath() {
    Compute();
    return State().defaultIniPath;
}

void SetDefaultIniPath(const std::string& path) {
    Compute();
    State().iniOverridden = true;
    State().defaultIniPath = path;
}

std::string StandardDefaultIniPath() {
    Compute();
    return State().standardIniPath;
}

const std::string& ScratchFolderPath() {
    Compute();
    return State().scratchFolderPath;
}

const std::string& ModuleExtension() {
    Compute();
    return State().moduleExtension;
}

std::string MainIniPath() { return ConfigFolder() + "/ZelVellumark.ini"; }

std::string ResolveIniPath(const std::string& name) {
    if (Trim(name).empty()) return DefaultIniPath();
    if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos)
        return ConfigFolder() + "/" + name;
    return name;
}

void UtilStartup() {
    Compute();
    // Dates and times are always shown as yyyy-MM-dd and hh:mm:ss; the code that formats them
    // does so explicitly, so no process-wide setting is needed here.
    std::srand(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
}

void UtilShutdown() {
    try {
        // A Linux executable has no extension: the scratch folder of the running program is
        // removed when the module is the executable itself.
        if (ModuleExtension().empty() || ModuleExtension() == ".exe") RemoveFolder(ScratchFolderPath(), false, false);
    } catch (...) {
    }
}

void SetMessagePump(std::function<void()> pump) { State().pump = std::move(pump); }

void PumpMessages() {
    if (State().pump) State().pump();
}

} // namespace vmutil
