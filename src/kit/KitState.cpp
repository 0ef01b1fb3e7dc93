#include "kit/KitState.h"

namespace kit {

namespace detail {
KitState g_kit;
}  // namespace detail

void ResetTestHooks() {
    detail::g_kit.hooks = detail::TestHookState{};
}

}  // namespace kit
