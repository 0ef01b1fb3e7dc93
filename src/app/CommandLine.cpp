/*
 * Turns the program's words into a CommandLine and supplies the help and version texts.
 * ParseCommandLine walks the words once from left to right, and a bad word ends the walk with
 * Refuse and a message, so the words after it are not looked at. RefuseMissingFolders is a second
 * step on the same struct, for after the parse, and can still turn Play or Check into Refuse.
 * Nothing here prints or exits; the outcome is left in `action` and `error`.
 */
#include "app/CommandLine.h"

#include <utility>

#include "seas/Address.h"

namespace {

// Options that take the next word as their value.
bool TakeValue(const std::vector<std::string>& words, std::size_t& at, std::string* value,
               CommandLine& line, const char* what = "a folder") {
    const std::string& option = words[at];
    // An empty word counts as missing. A following option is not recognised as one: `--res
    // --check` takes "--check" as the folder.
    if (at + 1 >= words.size() || words[at + 1].empty()) {
        line.action = CommandLine::Action::Refuse;
        line.error = option + " needs " + what;
        return false;
    }
    *value = words[++at];
    // `at` now rests on the value, so the caller's own increment steps past it: with `--res data
    // --check` it goes from 0 to 1 here, and the loop goes on at 2.
    return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& words) {
    CommandLine line;
    // These three are only noted in the loop and settled after it, so a bad word still refuses:
    // `--help --bogus` gives Refuse, not the help.
    bool help = false;
    bool version = false;
    bool check = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        std::string value;
        if (word == "--help" || word == "-h") {
            help = true;
        } else if (word == "--version") {
            version = true;
        } else if (word == "--check") {
            check = true;
        } else if (word == "--fullscreen") {
            line.fullscreen = true;
        } else if (word == "--windowed") {
            line.fullscreen = false;
        } else if (word == "--res" || word == "--save") {
            if (!TakeValue(words, at, &value, line)) {
                return line;
            }
            (word == "--res" ? line.resFolder : line.saveFolder) = value;
        } else if (word == "--harbour") {
            if (!TakeValue(words, at, &value, line, "an http:// or https:// address, or off")) {
                return line;
            }
            if (value != "off" && !seas::IsHarbourUrl(value)) {
                line.action = CommandLine::Action::Refuse;
                line.error = "--harbour needs an http:// or https:// address, or off: " +
                             seas::ShownHarbourUrl(value);
                return line;
            }
            line.harbour = value;
        } else {
            line.action = CommandLine::Action::Refuse;
            line.error = "unknown option: " + word;
            return line;
        }
    }
    // The order of these tests decides, not the order typed: `--check --version` shows the
    // version. With none of them the action stays Play.
    if (help) {
        line.action = CommandLine::Action::ShowHelp;
    } else if (version) {
        line.action = CommandLine::Action::ShowVersion;
    } else if (check) {
        line.action = CommandLine::Action::Check;
    }
    return line;
}

void RefuseMissingFolders(CommandLine& line, bool (*isFolder)(const std::string& path)) {
    // Help and version are shown even beside a bad folder, and an earlier refusal keeps its own
    // message.
    if (line.action != CommandLine::Action::Play && line.action != CommandLine::Action::Check) {
        return;
    }
    for (const auto& [option, folder] :
         {std::pair{"--res", &line.resFolder}, std::pair{"--save", &line.saveFolder}}) {
        // An option that was not given is skipped, so the default folders are not asked about.
        // When both folders are missing, only --res is named.
        if (*folder && !isFolder(**folder)) {
            line.action = CommandLine::Action::Refuse;
            line.error = std::string(option) + " names no folder: " + **folder;
            return;
        }
    }
}

std::string UsageText() {
    return "Usage: rowcraft [OPTION]...\n"
           "A boat sails right across an endless sea; steer it up and down. Where a boat ends it\n"
           "leaves a soul that helps the boats after it.\n"
           "\n"
           "  --fullscreen   start fullscreen this time (F11 switches while playing)\n"
           "  --windowed     start in a window this time\n"
           "  --res DIR      the game's data (default ./res)\n"
           "  --save DIR     where the souls, the record and the settings are kept\n"
           "                 (default ./save, made if missing; a DIR given must exist)\n"
           "  --harbour URL  share souls with other players through the harbour at URL\n"
           "                 (e.g. http://127.0.0.1:7457), or off; also ROWCRAFT_HARBOUR or\n"
           "                 harbour= in settings.ini. Off unless set.\n"
           "  --check        check these options and exit: 0 when they would play, 2 when\n"
           "                 not (with this text)\n"
           "  --help         show this and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "Controls: Up/Down steer, Z next boat, P pause, F1 settings, F11 fullscreen,\n"
           "Esc quit.\n";
}

std::string VersionText() {
    return std::string("rowcraft ") + ROWCRAFT_VERSION + "\n";
}
