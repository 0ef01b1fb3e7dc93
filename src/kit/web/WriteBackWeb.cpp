// The web's last step of a save: web/storage.js copies the save folder into the browser's storage
// (IndexedDB) once the file is in place.
#include <emscripten.h>

#include "kit/WriteBack.h"

namespace kit {
namespace {

// Starts the copy when `path` lies in the kept folder and writes into `reason` why the storage
// refuses, empty while all is well. Without storage.js (the replay player in node) nothing is kept
// apart and nothing fails.
// clang-format off
EM_JS(void, AskStoreToKeep, (const char* path, char* reason, int size), {
    const store = Module['rowcraftStore'];
    stringToUTF8(store ? store.written(UTF8ToString(path)) : "", reason, size);
});
// clang-format on

constexpr int kReasonBytes = 512;

}  // namespace

void StartWriteBack(int, off_t, off_t) {}

bool KeepWrittenFile(const std::string& path, std::string* reason) {
    char text[kReasonBytes] = {};
    AskStoreToKeep(path.c_str(), text, kReasonBytes);
    if (text[0] == '\0') {
        return true;
    }
    *reason = text;
    return false;
}

}  // namespace kit
