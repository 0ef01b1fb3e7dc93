/*
 * Lists the SoundFont files worth trying, in order of preference, and checks cheaply whether a
 * file has the outline of one. The list comes from an environment variable, the music folder, the
 * system folders and the user's data folder, and may name files that cannot be used. The check
 * reads chunk headers only, never the samples.
 */
#include "midi/SoundFonts.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "midi/RegularFile.h"

namespace midi {

namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The *.sf2 files of a folder, sorted so that every run picks the same one.
std::vector<std::string> SoundFontsIn(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    // A missing or unreadable folder sets the error and ends the loop, so it adds nothing instead
    // of throwing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".sf2") {
            found.push_back(it->path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A path already in the list keeps its earlier, more preferred place.
void Append(std::vector<std::string>& list, const std::vector<std::string>& more) {
    for (const std::string& path : more) {
        if (std::find(list.begin(), list.end(), path) == list.end()) {
            list.push_back(path);
        }
    }
}

// Empty when neither variable is set, which the caller takes as no folder to search.
fs::path UserDataFolder() {
    const std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty()) {
        return xdg;
    }
    const std::string home = Env("HOME");
    return home.empty() ? fs::path() : fs::path(home) / ".local" / "share";
}

std::uint32_t LittleEndian(const std::uint8_t* bytes) {
    // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
    // bit. The bytes 10 27 00 00 give 0x2710, or 10000.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool IsTag(const std::uint8_t* bytes, const char* tag) {
    return std::equal(bytes, bytes + 4, tag);
}

}  // namespace

bool LooksLikeSoundFont(const std::string& path) {
    const RegularFile file(path);
    std::uint8_t form[12];
    if (!file.IsOpen() || !file.ReadAt(0, form, sizeof form) || !IsTag(form, "RIFF") ||
        !IsTag(form + 8, "sfbk")) {
        return false;
    }
    // A file cut short (an interrupted download, say) ends before its form does.
    const std::uint64_t formEnd = 8 + static_cast<std::uint64_t>(LittleEndian(form + 4));
    if (formEnd > file.size()) {
        return false;
    }
    bool info = false;
    bool samples = false;
    bool presets = false;
    std::uint8_t chunk[12];
    // Twelve bytes cover a chunk's tag, its size and, for a LIST, the kind of list. The 64-bit
    // position cannot wrap on a large 32-bit size.
    for (std::uint64_t at = sizeof form; at + sizeof chunk <= formEnd;) {
        if (!file.ReadAt(at, chunk, sizeof chunk)) {
            return false;
        }
        const std::uint64_t size = LittleEndian(chunk + 4);
        if (IsTag(chunk, "LIST")) {
            info = info || IsTag(chunk + 8, "INFO");
            samples = samples || IsTag(chunk + 8, "sdta");
            presets = presets || IsTag(chunk + 8, "pdta");
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return info && samples && presets;
}

std::vector<std::string> SoundFontCandidates(const std::string& musicFolder) {
    std::vector<std::string> list;
    const std::string chosen = Env("ROWCRAFT_SOUNDFONT");
    if (!chosen.empty()) {
        list.push_back(chosen);
    }
    Append(list, SoundFontsIn(musicFolder));
    if (Env("ROWCRAFT_SOUNDFONT_NO_SYSTEM") == "1") {
        return list;
    }
    const fs::path systemFolder = "/usr/share/sounds/sf2";
    std::error_code error;
    // Put ahead of its neighbours, which follow in sorted order; the folder scan below meets it
    // again and Append leaves it out.
    if (fs::exists(systemFolder / "default-GM.sf2", error)) {
        Append(list, {(systemFolder / "default-GM.sf2").string()});
    }
    Append(list, SoundFontsIn(systemFolder));
    Append(list, SoundFontsIn("/usr/share/soundfonts"));
    const fs::path user = UserDataFolder();
    if (!user.empty()) {
        Append(list, SoundFontsIn(user / "soundfonts"));
    }
    return list;
}

}  // namespace midi
