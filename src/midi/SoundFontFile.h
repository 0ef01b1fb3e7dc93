// The SoundFont as FluidSynth reads it. FluidSynth opens its file again by name each time it
// brings in an instrument's samples; here the name it is given is a key of ours, and opening it
// hands back the descriptor opened once at the start, read by offset. Deleting the file or putting
// something else in its place cannot reach what the music reads. A file changed underneath (cut
// short or written over) fails every read from then on, so FluidSynth is never handed its bytes.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "midi/RegularFile.h"

typedef struct _fluid_sfloader_t fluid_sfloader_t;
typedef struct _fluid_hashtable_t fluid_settings_t;

namespace midi {

class SoundFontFile {
public:
    // Nothing unless `path` opens as a regular file.
    static std::shared_ptr<SoundFontFile> Open(const std::string& path);
    ~SoundFontFile();
    SoundFontFile(const SoundFontFile&) = delete;
    SoundFontFile& operator=(const SoundFontFile&) = delete;

    const std::string& path() const { return path_; }
    // What FluidSynth is given to load: the key that finds this file again.
    const std::string& key() const { return key_; }
    std::uint64_t size() const { return file_.size(); }
    // True once a read found the file changed from what was opened.
    bool Changed() const { return changed_.load(std::memory_order_acquire); }

    // Exactly `count` bytes from `offset` of the file as it was opened, or false (and the file
    // counts as changed when it no longer is what was opened).
    bool ReadAt(std::uint64_t offset, void* out, std::size_t count);
    // The open file still as it was: same size, not written since.
    bool Unchanged();

    // The file a key names, while its SoundFontFile lives.
    static std::shared_ptr<SoundFontFile> Find(const std::string& key);

private:
    explicit SoundFontFile(const std::string& path);

    RegularFile file_;
    std::string path_;
    std::string key_;
    timespec modified_{};
    std::atomic<bool> changed_{false};
};

// A SoundFont loader that reads only through SoundFontFile keys, for fluid_synth_add_sfloader.
fluid_sfloader_t* NewSoundFontFileLoader(fluid_settings_t* settings);

}  // namespace midi
