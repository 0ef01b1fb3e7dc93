#include "midi/Output.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <vector>

#include "midi/SoundFonts.h"

namespace midi {

namespace {

constexpr int kNowhereBlock = 1024;

// What a sound server is given to play from, as games give it: periods of about 20 ms in whole
// synthesiser blocks, two of them where the driver keeps a ring. FluidSynth's own 64 frames leave a
// server 1.3 ms, so the music drops out and the audio thread wakes hundreds of times a second.
constexpr int kSynthBlock = 64;
constexpr int kPeriodFrames = (kSampleRate / 50 + kSynthBlock - 1) / kSynthBlock * kSynthBlock;
constexpr int kPeriods = 2;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports a missing card on stderr by itself; FluidSynth's own log cannot stop it. The
// library is only there when FluidSynth brought it in, so it is looked up rather than linked.
void QuietAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    void* symbol = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler");
    if (symbol != nullptr) {
        reinterpret_cast<SetHandler>(symbol)(IgnoreAlsaError);
    }
}

// FluidSynth raises its own audio thread to real-time priority where the system allows it. The
// sound server's client library, though, moves the music to the server on a thread of its own,
// made when the driver opens and taking the priority of the thread that opens it: left at normal
// priority, a busy machine starves it and the music drops out however promptly it is rendered.
class RealtimeWhileOpening {
public:
    explicit RealtimeWhileOpening(int priority) {
        raised_ = pthread_getschedparam(pthread_self(), &policy_, &param_) == 0;
        sched_param realtime{};
        realtime.sched_priority = priority;
        raised_ = raised_ && priority > 0 &&
                  pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime) == 0;
    }
    ~RealtimeWhileOpening() {
        if (raised_) {
            pthread_setschedparam(pthread_self(), policy_, &param_);
        }
    }
    RealtimeWhileOpening(const RealtimeWhileOpening&) = delete;
    RealtimeWhileOpening& operator=(const RealtimeWhileOpening&) = delete;

private:
    bool raised_ = false;
    int policy_ = SCHED_OTHER;
    sched_param param_{};
};

}  // namespace

std::unique_ptr<Output> Output::Open() {
    std::vector<std::string> usable;
    for (const std::string& path : SoundFontCandidates()) {
        if (LooksLikeSoundFont(path)) {
            usable.push_back(path);
        }
    }
    if (usable.empty()) {
        return nullptr;
    }
    std::unique_ptr<Output> output(new Output());
    output->loader_ = std::thread(&Output::Load, output.get(), std::move(usable));
    return output;
}

// A SoundFont whose header looked right but whose body does not load leaves the music silent.
void Output::Load(const std::vector<std::string>& soundFonts) {
    engine_ = FluidEngine::Create(soundFonts);
    if (engine_) {
        StartDriver();
    }
}

Output::~Output() {
    loader_.join();
    if (driver_ != nullptr) {
        delete_fluid_audio_driver(driver_);
    }
    if (nowhere_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(closeMutex_);
            closing_ = true;
        }
        wake_.notify_all();
        nowhere_.join();
    }
}

void Output::StartDriver() {
    QuietAlsa();
    fluid_settings_setint(engine_->settings(), "audio.period-size", kPeriodFrames);
    fluid_settings_setint(engine_->settings(), "audio.periods", kPeriods);
    int priority = 0;
    fluid_settings_getint(engine_->settings(), "audio.realtime-prio", &priority);
    {
        const RealtimeWhileOpening realtime(priority);
        for (const char* name : {"pulseaudio", "alsa", "sdl2"}) {
            fluid_settings_setstr(engine_->settings(), "audio.driver", name);
            driver_ = new_fluid_audio_driver2(engine_->settings(), FeedDriver, this);
            if (driver_ != nullptr) {
                return;
            }
        }
    }
    nowhere_ = std::thread(&Output::PlayToNowhere, this);
}

int Output::FeedDriver(void* self, int frames, int, float*[], int nout, float* out[]) {
    if (nout < 1) {
        return FLUID_OK;
    }
    static_cast<Output*>(self)->RenderBlock(out[0], out[nout > 1 ? 1 : 0], frames);
    return FLUID_OK;
}

// Without a sound card the piece still runs its course in real time, so playing, looping and
// stopping behave as they would with one.
void Output::PlayToNowhere() {
    std::vector<float> left(kNowhereBlock);
    std::vector<float> right(kNowhereBlock);
    const auto block = std::chrono::microseconds(1000000LL * kNowhereBlock / kSampleRate);
    auto due = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(closeMutex_);
    while (!closing_) {
        lock.unlock();
        RenderBlock(left.data(), right.data(), kNowhereBlock);
        lock.lock();
        due += block;
        wake_.wait_until(lock, due, [this] { return closing_; });
    }
}

void Output::RenderBlock(float* left, float* right, int frames) {
    performer_.Render(*engine_, left, right, frames);
}

}  // namespace midi
