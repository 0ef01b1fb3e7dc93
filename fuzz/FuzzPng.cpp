// Images decoded from any bytes through the headless kit, then cut and drawn.
#include <string>

#include "FuzzSupport.h"
#include "base/Folders.h"
#include "kit/Image.h"
#include "kit/Kit.h"

namespace {

void StartKit() {
    kit::Config config;
    config.headless = true;
    if (!kit::Init(config)) {
        fuzz::Fail("the headless kit did not start");
    }
}

// The kit keeps every image until it shuts down, as the game needs; a restart now and then keeps
// a long run's memory flat.
void RestartKitNowAndThen() {
    static int runs = 0;
    if (++runs % 256 == 0) {
        kit::Shutdown();
        StartKit();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseScratchFolder({"res"});
    StartKit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RestartKitNowAndThen();
    static const std::string file = ResPath("image.png");
    fuzz::WriteInput(file, data, size);
    const int image = kit::LoadImage(file);
    if (image == -1) {
        return 0;
    }
    int w = 0;
    int h = 0;
    if (kit::GetImageSize(image, &w, &h) != 0 || w <= 0 || h <= 0) {
        fuzz::Fail("a loaded image has no size");
    }
    const int piece = kit::DeriveImage(w / 2, h / 2, w, h, image);
    if (piece == -1) {
        fuzz::Fail("a cut inside the image failed");
    }
    kit::DrawImage(-w / 2, -h / 2, image, true);
    kit::DrawImageCentred(400.0f, 300.0f, 1.5, 0.5, piece, true, true);
    kit::DrawImageStretched(0, 0, 33, 17, piece, false);
    return 0;
}
