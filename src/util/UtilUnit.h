#pragma once
// Process-wide values of the utility unit and its start-up / shut-down.
#include <functional>
#include <string>

namespace vmutil {

// Settings file of the page-selection and merge dialogs: ExeFolder + executable base name +
// ".ini" when the executable's folder is writable, otherwise ConfigFolder() + the same name.
// Computed by UtilStartup (or on first use); tests point it at a temporary file.
const std::string& DefaultIniPath();
void SetDefaultIniPath(const std::string& path);
// The path the unit computes, whatever SetDefaultIniPath set.
std::string StandardDefaultIniPath();
// Scratch folder path (not created at start).
const std::string& ScratchFolderPath();
// Extension of the program's module with the dot, lower case: "" for a Linux executable.
const std::string& ModuleExtension();

// The main window's settings file: ConfigFolder() + "/ZelVellumark.ini".
std::string MainIniPath();
// Where an ini file name without a folder is kept: a bare name ("ZelVellumark.ini") resolves
// into ConfigFolder(); an empty name means DefaultIniPath(); other paths are returned as given.
std::string ResolveIniPath(const std::string& name);

// Start-up before any window: computes the three values, seeds the random generator.
void UtilStartup();
// Shut-down after the message loop: removes the scratch folder (errors swallowed).
void UtilShutdown();

// "Let pending window messages run": the file routines call PumpMessages() between steps.
// Without an installed pump it does nothing; the GUI installs one (InstallQtMessagePump).
void SetMessagePump(std::function<void()> pump);
void PumpMessages();

} // namespace vmutil
