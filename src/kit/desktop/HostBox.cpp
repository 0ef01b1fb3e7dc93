// On the desktop the kit draws every box itself and waits for its answer (kit/MessageBox.cpp).
#include "kit/HostBox.h"

namespace kit::detail {

std::optional<BoxAnswer> ShowBoxOnHost(const std::string& /*caption*/,
                                       const std::string& /*text*/) {
    return std::nullopt;
}

}  // namespace kit::detail
