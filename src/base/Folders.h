// Where the game's two folders are: res/ (what the game reads) and save/ (what it keeps between
// runs). Set once at start-up, before anything is loaded; every file is named through them, so
// no code needs to change the working directory. The defaults are spelled as the messages name
// them: "./res/bgm/list.ini", "./save/items.dat".
#pragma once
#include <string>
#include <string_view>

std::string ResFolder();   // "./res" unless set
std::string SaveFolder();  // "./save" unless set
void SetResFolder(std::string path);
void SetSaveFolder(std::string path);

// `relative` inside the res folder: ResPath("bgm/list.ini") is "./res/bgm/list.ini".
std::string ResPath(std::string_view relative);
// `relative` inside the save folder.
std::string SavePath(std::string_view relative);

// Puts both folders back as they were when it goes: a replay or a test that sets them for a
// while leaves the rest of the process as it found it.
class FoldersKept {
public:
    FoldersKept();
    ~FoldersKept();
    FoldersKept(const FoldersKept&) = delete;
    FoldersKept& operator=(const FoldersKept&) = delete;

private:
    std::string res_;
    std::string save_;
};
