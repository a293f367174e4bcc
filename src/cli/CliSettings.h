#pragma once
// Watermark settings for the command line: the window's defaults, then the window's own settings
// file (when given), then the options.
#include "CliArgs.h"
#include "WatermarkSettings.h"

namespace cli {

struct ResolvedSettings {
    watermark::WatermarkSettings settings;
    // Whether every page gets the watermarks when neither --all-pages nor --page says so:
    // rb1 of the settings file, or true without a settings file.
    bool allPagesByDefault = true;
    // Pixels of each PDF patch per page pixel and direction: e_patch_scale of the settings file,
    // then --patch-scale.
    int patchScale = 1;
    // How the marks go on the pages: cb_mark_mode of the settings file (the window's item
    // index), then --mode.
    watermark::MarkMode mode = watermark::MarkMode::Patch;
};

// The [Form1] key of the window's mark-mode combo.
inline constexpr const char* kMarkModeKey = "cb_mark_mode";
// The [Form1] key of the window's text-alignment combo (left, centre, right).
inline constexpr const char* kTextAlignKey = "cb_text_align";
// The [Form1] keys of the window's "按页宽" choices: a check box and a per cent each.
inline constexpr const char* kImageWidthCheckKey = "chk_image_width";
inline constexpr const char* kImageWidthKey = "e_image_width";
inline constexpr const char* kTextWidthCheckKey = "chk_word_width";
inline constexpr const char* kTextWidthKey = "e_word_width";
inline constexpr int kMinWidthPercent = 1;
inline constexpr int kMaxWidthPercent = 1000;

// Reads [Form1] and [word] of the settings file as the window restores them (spin values
// clamped to the controls' ranges, the font text, the shadow colour), then applies the options.
// Throws UsageError for an unreadable settings file, a malformed --font or --color.
ResolvedSettings ResolveWatermarkSettings(const WatermarkOptions& options);

// Presets: settings files named NAME.ini in the config folder's "vellumark-presets" folder, in
// the window's own format ([Form1], [word]) plus a [vellumark] section for what only the command
// line has (picture file, anchors, offsets, picture width). --settings takes a file or a preset
// name.
std::string PresetPath(const std::string& name);
// Saves the watermark options (over --settings, when given) as preset `name`. Throws UsageError
// for a bad name or a file that cannot be written.
void SavePreset(const std::string& name, const WatermarkOptions& options);
// The options with what the settings file's [vellumark] section holds for the options not given.
WatermarkOptions WithSettingsFileExtras(const WatermarkOptions& options);

} // namespace cli
