// The web's lock of the save folder: web/storage.js asks the browser for it (the Web Locks API)
// before the game starts and holds it for the page's whole life, so here it is only read. The game
// hears what the desktop's folder lock would say: ours, held by another tab, or failed when the
// browser keeps no storage for this page. A folder the page does not keep is seen by no other tab.
#include <emscripten.h>

#include "kit/Files.h"

namespace kit {
namespace {

// What storage.js answers for a folder.
enum StoreClaim { kClaimOurs = 0, kClaimElsewhere = 1, kClaimRefused = 2 };

// Without storage.js (the replay player in node) every folder is ours.
// clang-format off
EM_JS(int, AskStoreForFolder, (const char* path, char* reason, int size), {
    const store = Module['rowcraftStore'];
    if (!store) return 0;
    const answer = store.claim(UTF8ToString(path));
    stringToUTF8(answer.reason || "", reason, size);
    return answer.claim;
});
// clang-format on

constexpr int kReasonBytes = 512;

}  // namespace

FileLock::~FileLock() {
    Release();
}

// A lock file stands for older desktop copies, which never share a page's storage.
FileLock::Outcome FileLock::TryTake(const std::string&, std::string*) {
    fd_ = 0;
    return Outcome::Taken;
}

FileLock::Outcome FileLock::TryTakeFolder(const std::string& path, std::string* reason) {
    Release();
    char text[kReasonBytes] = {};
    switch (AskStoreForFolder(path.c_str(), text, kReasonBytes)) {
        case kClaimOurs:
            fd_ = 0;
            return Outcome::Taken;
        case kClaimElsewhere:
            return Outcome::HeldElsewhere;
        default:
            *reason = text;
            return Outcome::Failed;
    }
}

// The page's lock goes only with the page.
void FileLock::Release() {
    fd_ = -1;
}

}  // namespace kit
