// What the player may say on the command line: help, the version, fullscreen or windowed for this
// run, and where the game's data and saves are.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    enum class Action {
        Play,
        ShowHelp,     // usage on stdout, exit 0
        ShowVersion,  // name and version on stdout, exit 0
        Check,        // nothing said, exit 0: the words would play (the launcher asks first)
        Refuse,       // `error` and the usage on stderr, exit 2
    };
    Action action = Action::Play;
    std::optional<bool> fullscreen;  // this run only; the settings keep their own
    std::optional<std::string> resFolder;
    std::optional<std::string> saveFolder;
    std::optional<std::string> harbour;  // an http(s) address, or "off"
    std::string error;
};

// Reads the words after the program's name. A later option wins over an earlier one of its kind,
// so a launcher's defaults give way to what the player types.
CommandLine ParseCommandLine(const std::vector<std::string>& words);
// A --res or --save that names no folder is refused before anything is opened or made: a
// mistyped folder would otherwise play with no pictures, or leave a stray folder behind.
// `isFolder` answers for a path; only the folders that would be used are asked about.
void RefuseMissingFolders(CommandLine& line, bool (*isFolder)(const std::string& path));
std::string UsageText();
std::string VersionText();

// The exit code of a command line that makes no sense (as BSD's EX_USAGE is for, but the shells'
// own 2 is what a player meets everywhere).
constexpr int kExitBadCommandLine = 2;
