/*
 * Turns watermark options into watermark settings: a settings file is read first when one is
 * given, then every command-line option that is set overrides it. That file is an INI file with
 * [Form1] for the controls, [word] for the font and shadow colour, and a vellumark section for
 * values only the command line knows. WithSettingsFileExtras copies those extras into options the
 * command line left unset. SavePreset resolves options the same way and writes them as a preset
 * INI, which --settings NAME later finds through settingsFileInfo. Bad options and unreadable or
 * oversized files end as UsageError.
 */
#include "CliSettings.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "IniFile.h"
#include "UtilPaths.h"
#include "WatermarkFont.h"

namespace cli {

namespace {

const char* kSection = "Form1";

// A spin edit restored from its stored text: a number is clamped to the range, anything
// else leaves the value unchanged.
void readSpin(const vmutil::IniFile& ini, const char* key, int min, int max, int& value) {
    // A missing key keeps the current value, so only stored keys override. For example, "500"
    // stored for e_image with range 0..255 gives 255, and "abc" leaves the value as it was.
    if (!ini.valueExists(kSection, key)) return;
    int parsed = 0;
    if (vmutil::IniFile::ParseInteger(ini.readString(kSection, key, ""), parsed)) value = std::clamp(parsed, min, max);
}

// The current value is the default, so a missing key changes nothing.
void readCheck(const vmutil::IniFile& ini, const char* key, bool& value) { value = ini.readBool(kSection, key, value); }

// Accepts "#RRGGBB" or "RRGGBB" in either case. For "#FF8000", v is 0xFF8000, which gives red 255,
// green 128 and blue 0.
vmutil::TColor parseColor(const std::string& option, const std::string& text) {
    std::string hex = text;
    if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
    // Checking for exactly six hex digits first means stoul below can neither throw nor overflow.
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError(option + ": '" + text + "' is not a colour like #RRGGBB");
    const unsigned v = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
    return vmutil::MakeTColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Splits on every comma and keeps empty pieces. "Arial,24,bold" gives Arial, 24 and bold, while
// "Arial" alone is one part and is refused.
void applyFontOption(const std::string& text, vmutil::WatermarkFont& font) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() < 2 || parts[0].empty())
        throw UsageError("--font: expected \"FACE,PIXELS[,bold][,italic]\", got '" + text + "'");
    int pixels = 0;
    try {
        size_t used = 0;
        pixels = std::stoi(parts[1], &used);
        // stoi takes a leading number, so "24px" would parse as 24. Comparing the used count
        // rejects the trailing text.
        if (used != parts[1].size()) throw std::invalid_argument("trailing");
    } catch (const std::exception&) {
        throw UsageError("--font: '" + parts[1] + "' is not a pixel height");
    }
    if (pixels < 1 || pixels > 2000) throw UsageError("--font: the pixel height must be within 1..2000");
    int style = 0;
    // Style words may repeat; "bold,bold" is the same as bold.
    for (size_t i = 2; i < parts.size(); ++i) {
        if (parts[i] == "bold") style |= vmutil::fsBold;
        else if (parts[i] == "italic") style |= vmutil::fsItalic;
        else throw UsageError("--font: unknown style '" + parts[i] + "' (bold, italic)");
    }
    font.face = parts[0];
    // The pixel height is kept as a negative height, so 24 becomes -24.
    font.height = -pixels;
    font.style = style;
}

const char* kExtras = "vellumark";
// 1 << 20 is 1048576 bytes.
constexpr std::size_t kSettingsFileLimit = 1 << 20;

// Refuses an empty name, a leading dot, and any slash or backslash, so PresetPath only ever names
// a file directly in the preset folder.
bool validPresetName(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// A settings file: a readable file of that name, else a saved preset of that name.
QFileInfo settingsFileInfo(const std::string& given) {
    QFileInfo info(QString::fromStdString(given));
    // The preset folder is tried only when nothing of the given name exists. A directory of that
    // name fails the isFile check below.
    if (!info.exists() && validPresetName(given)) info = QFileInfo(QString::fromStdString(PresetPath(given)));
    if (!info.isFile() || !info.isReadable())
        throw UsageError("--settings: cannot read '" + given + "' (neither a settings file nor a saved preset)");
    // A settings file is a few lines; a huge one is a mistake, never read whole.
    if (info.size() > static_cast<qint64>(kSettingsFileLimit))
        throw UsageError("--settings: '" + given + "' is larger than " + std::to_string(kSettingsFileLimit) +
                         " bytes, the limit for a settings file");
    return info;
}

} // namespace

std::string PresetPath(const std::string& name) { return vmutil::ConfigFolder() + "/vellumark-presets/" + name + ".ini"; }

// Only fields still unset are filled, so the command line wins. With --no-image the stored image
// is not taken.
WatermarkOptions WithSettingsFileExtras(const WatermarkOptions& given) {
    WatermarkOptions o = given;
    if (!o.settingsFile) return o;
    // Throws UsageError through settingsFileInfo when the file is unreadable or too large.
    const vmutil::IniFile ini(settingsFileInfo(*o.settingsFile).absoluteFilePath().toStdString());
    auto fill = [&](std::optional<std::string>& field, const char* key) {
        if (!field && ini.valueExists(kExtras, key)) field = ini.readString(kExtras, key, "");
    };
    if (!o.noImage) fill(o.image, "image");
    fill(o.imagePos, "image_pos");
    fill(o.imageOffset, "image_offset");
    fill(o.textPos, "text_pos");
    fill(o.textOffset, "text_offset");
    auto fillWidth = [&](std::optional<double>& field, const char* key) {
        if (field || !ini.valueExists(kExtras, key)) return;
        const double w = ini.readFloat(kExtras, key, 0);
        // A stored width outside (0, 1000], such as 0 or 1500, is ignored.
        if (w > 0 && w <= 1000) field = w;
    };
    fillWidth(o.imageWidth, "image_width");
    fillWidth(o.textWidth, "text_width");
    return o;
}

void SavePreset(const std::string& name, const WatermarkOptions& options) {
    if (!validPresetName(name)) throw UsageError("--save-preset: '" + name + "' is not a usable name");
    // The extras are merged first, so a preset saved from another preset keeps its positions,
    // offsets and widths.
    const WatermarkOptions o = WithSettingsFileExtras(options);
    const ResolvedSettings r = ResolveWatermarkSettings(o);
    const watermark::WatermarkSettings& s = r.settings;
    const std::string path = PresetPath(name);
    {
        // Removing any old file first means the preset holds only the keys written below.
        std::remove(path.c_str());
        vmutil::IniFile ini(path);
        ini.writeBool(kSection, "chk_image", s.image.enabled);
        ini.writeInteger(kSection, "e_image", s.image.transparency);
        ini.writeInteger(kSection, "e_image_x", s.image.x);
        ini.writeInteger(kSection, "e_image_y", s.image.y);
        ini.writeInteger(kSection, "e_image_sfbl", s.image.scale);
        ini.writeInteger(kSection, "e_xzjd_image", s.image.angle);
        ini.writeBool(kSection, "chk_word", s.text.enabled);
        // The text is stored as its first line under edt_word, plus an escaped form in its own
        // section when StoreWatermarkText gives one. ResolveWatermarkSettings reads both back.
        const watermark::StoredText text = watermark::StoreWatermarkText(s.text.text);
        ini.writeString(kSection, "edt_word", text.firstLine.toStdString());
        if (text.escaped) ini.writeString(watermark::kStoredTextSection, watermark::kStoredTextKey, text.escaped->toStdString());
        ini.writeInteger(kSection, kTextAlignKey, static_cast<int>(s.text.align));
        ini.writeInteger(kSection, "e_word_x", s.text.x);
        ini.writeInteger(kSection, "e_word_y", s.text.y);
        ini.writeInteger(kSection, "e_word", s.text.transparency);
        ini.writeInteger(kSection, "e_word_xz", s.text.angle);
        ini.writeBool(kSection, "chk_ty", s.text.shadow);
        ini.writeBool(kSection, "rb1", r.allPagesByDefault);
        ini.writeInteger(kSection, "e_patch_scale", r.patchScale);
        ini.writeInteger(kSection, kMarkModeKey, static_cast<int>(r.mode));
        ini.writeBool(kSection, "chk_tile", s.tile.enabled);
        ini.writeInteger(kSection, "e_tile_gap", s.tile.gapPoints);
        ini.writeBool(kSection, "chk_tile_stagger", s.tile.stagger);
        ini.writeString("word", "font", vmutil::FontToText(s.text.font));
        ini.writeInteger("word", "ty_color", static_cast<int>(s.text.shadowColor));
        // Image position and offset are saved as the option text given, not as resolved numbers. A
        // later resolve therefore parses them again.
        if (!s.image.picturePath.isEmpty()) ini.writeString(kExtras, "image", s.image.picturePath.toStdString());
        if (o.imagePos) ini.writeString(kExtras, "image_pos", *o.imagePos);
        if (o.imageOffset) ini.writeString(kExtras, "image_offset", *o.imageOffset);
        if (o.textPos) ini.writeString(kExtras, "text_pos", *o.textPos);
        if (o.textOffset) ini.writeString(kExtras, "text_offset", *o.textOffset);
        if (s.image.widthPercent > 0) ini.writeFloat(kExtras, "image_width", s.image.widthPercent);
        if (s.text.widthPercent > 0) ini.writeFloat(kExtras, "text_width", s.text.widthPercent);
        // The inner block ends the IniFile's lifetime before SavePreset returns; a failed flush is
        // reported as a UsageError.
        if (!ini.flush()) throw UsageError("--save-preset: cannot write " + path);
    }
}

// Values build up in layers: defaults of ResolvedSettings, then the settings file, then each
// option that is set.
ResolvedSettings ResolveWatermarkSettings(const WatermarkOptions& o) {
    ResolvedSettings r;
    watermark::WatermarkSettings& s = r.settings;
    if (o.settingsFile) {
        const QFileInfo info = settingsFileInfo(*o.settingsFile);
        const vmutil::IniFile ini(info.absoluteFilePath().toStdString());
        readCheck(ini, "chk_image", s.image.enabled);
        readSpin(ini, "e_image", 0, 255, s.image.transparency);
        readSpin(ini, "e_image_x", 0, 3000, s.image.x);
        readSpin(ini, "e_image_y", 0, 3000, s.image.y);
        readSpin(ini, "e_image_sfbl", 1, 9999, s.image.scale);
        readSpin(ini, "e_xzjd_image", -360, 360, s.image.angle);
        readCheck(ini, "chk_word", s.text.enabled);
        if (ini.valueExists(kSection, "edt_word")) {
            std::optional<QString> escaped;
            if (ini.valueExists(watermark::kStoredTextSection, watermark::kStoredTextKey))
                escaped = QString::fromStdString(ini.readString(watermark::kStoredTextSection, watermark::kStoredTextKey, ""));
            s.text.text = watermark::StoredWatermarkText(QString::fromStdString(ini.readString(kSection, "edt_word", "")), escaped);
        }
        // The alignment is stored as an index and clamped to 0..2 before conversion.
        int alignIndex = static_cast<int>(s.text.align);
        readSpin(ini, kTextAlignKey, 0, 2, alignIndex);
        s.text.align = watermark::TextAlignFromIndex(alignIndex);
        readSpin(ini, "e_word_x", 0, 3000, s.text.x);
        readSpin(ini, "e_word_y", 0, 3000, s.text.y);
        readSpin(ini, "e_word", 0, 255, s.text.transparency);
        readSpin(ini, "e_word_xz", -360, 360, s.text.angle);
        readCheck(ini, "chk_ty", s.text.shadow);
        readCheck(ini, "chk_tile", s.tile.enabled);
        readSpin(ini, "e_tile_gap", -1, 1000, s.tile.gapPoints);
        readCheck(ini, "chk_tile_stagger", s.tile.stagger);
        // The window's "按页宽": a check box and the per cent beside it.
        auto readWidth = [&](const char* check, const char* spin, double& percent) {
            bool on = false;
            readCheck(ini, check, on);
            int value = 0;
            readSpin(ini, spin, kMinWidthPercent, kMaxWidthPercent, value);
            if (on && value > 0) percent = value;
        };
        readWidth(kImageWidthCheckKey, kImageWidthKey, s.image.widthPercent);
        readWidth(kTextWidthCheckKey, kTextWidthKey, s.text.widthPercent);
        readSpin(ini, "e_patch_scale", 1, 4, r.patchScale);
        // A file without the mode key yields MarkModeFromIndex(0), replacing whatever default
        // r.mode had.
        int modeIndex = 0;
        readSpin(ini, kMarkModeKey, 0, 2, modeIndex);
        r.mode = watermark::MarkModeFromIndex(modeIndex);
        // A missing rb1 reads as false, so a settings file without it means not all pages. Without
        // any settings file, allPagesByDefault is true.
        bool rb1 = false;
        readCheck(ini, "rb1", rb1);
        s.allPages = rb1;
        r.allPagesByDefault = rb1;
        // The current shadow colour is the default when the key is missing.
        s.text.shadowColor = ini.readInteger("word", "ty_color", s.text.shadowColor);
        const std::string fontText = ini.readString("word", "font", "");
        try {
            vmutil::TextToFont(fontText, s.text.font);
        } catch (const std::exception& e) {
            throw UsageError("--settings: the font in [word] is malformed (" + std::string(e.what()) + ")");
        }
    } else {
        r.allPagesByDefault = true;
    }

    // From here on, each command-line option that is set overrides the file and the defaults.
    if (o.patchScale) r.patchScale = *o.patchScale;
    if (o.mode) r.mode = *o.mode;
    // s.mode is set only after the override, so the settings and r agree.
    s.mode = r.mode;
    if (o.noImage) s.image.enabled = false;
    // --no-image is applied first, so --image still turns the image on when both are given. The
    // path is made absolute.
    if (o.image) {
        s.image.enabled = true;
        const QFileInfo info(QString::fromStdString(*o.image));
        if (!info.isFile()) throw UsageError("--image: no picture file '" + *o.image + "'");
        s.image.picturePath = info.absoluteFilePath();
    }
    if (o.imageWidth) s.image.widthPercent = *o.imageWidth;
    if (o.textWidth) s.text.widthPercent = *o.textWidth;
    if (o.imageX) s.image.x = *o.imageX;
    if (o.imageY) s.image.y = *o.imageY;
    if (o.imageScale) s.image.scale = *o.imageScale;
    if (o.imageAlpha) s.image.transparency = *o.imageAlpha;
    if (o.imageAngle) s.image.angle = *o.imageAngle;

    if (o.noText) s.text.enabled = false;
    if (o.text) {
        s.text.enabled = true;
        s.text.text = watermark::UnescapeLineBreaks(QString::fromStdString(*o.text));
    }
    if (o.textAlign) s.text.align = *o.textAlign;
    if (o.textX) s.text.x = *o.textX;
    if (o.textY) s.text.y = *o.textY;
    if (o.textAlpha) s.text.transparency = *o.textAlpha;
    if (o.textAngle) s.text.angle = *o.textAngle;
    // --font replaces face, height and style together but keeps the font's colour, which --color
    // may then set.
    if (o.font) applyFontOption(*o.font, s.text.font);
    if (o.color) s.text.font.color = parseColor("--color", *o.color);
    if (o.tile) s.tile.enabled = *o.tile;
    if (o.tileGap) s.tile.gapPoints = *o.tileGap;
    // --tile-stagger can only turn staggering on, never off.
    if (o.tileStagger) s.tile.stagger = true;
    // ppi is copied even when the option is unset.
    s.tile.ppi = o.ppi;
    if (o.shadow) {
        s.text.shadow = true;
        // A --shadow with an empty value turns the shadow on and keeps the colour already set.
        if (!o.shadow->empty()) s.text.shadowColor = parseColor("--shadow", *o.shadow);
    }
    return r;
}

} // namespace cli
