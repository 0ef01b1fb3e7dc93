// The harbour's answers read from any bytes: an answer to a fetch and an answer to a post.
// Beyond not crashing, every soul taken must be one a real boat could leave, inside the stretch
// asked for, and no more than asked for; and souls taken, posted again, read back the same.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "seaclient/HarbourAnswer.h"
#include "seas/Answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr double kFrom = 16384.0;
    constexpr double kTo = 32768.0;
    constexpr std::size_t kLimit = 50;
    const auto answer = seaclient::ReadSoulsAnswer(text, kFrom, kTo, kLimit);
    if (answer) {
        if (answer->souls.size() + answer->skipped > kLimit) {
            fuzz::Fail("more souls than asked for");
        }
        for (const records::ItemRow& soul : answer->souls) {
            if (!seaclient::IsRealSoul(soul) || soul.x < kFrom || soul.x > kTo) {
                fuzz::Fail("a soul taken that no boat of the stretch could leave");
            }
        }
        const std::string post = seaclient::FormatSoulsPost(std::string(32, 'a'), answer->souls);
        const auto again = seaclient::ReadSoulsAnswer(post, kFrom, kTo, kLimit);
        if (!again || again->skipped != 0 || again->souls.size() != answer->souls.size()) {
            fuzz::Fail("souls posted again do not read back");
        }
        for (std::size_t i = 0; i < answer->souls.size(); ++i) {
            const records::ItemRow& a = answer->souls[i];
            const records::ItemRow& b = again->souls[i];
            if (a.x != b.x || a.y != b.y || a.type != b.type || a.value != b.value) {
                fuzz::Fail("a soul posted again reads back changed");
            }
        }
    }
    if (const auto accepted = seas::ReadAcceptedAnswer(text); accepted && *accepted < 0) {
        fuzz::Fail("a negative count accepted");
    }
    return 0;
}
