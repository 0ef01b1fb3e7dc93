#include "midi/SoundFontFile.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace midi {

namespace {

// Files by key. FluidSynth's open callback carries nothing but a name, so the key is looked up.
std::mutex g_filesMutex;
std::map<std::string, std::weak_ptr<SoundFontFile>> g_files;
unsigned long long g_nextKey = 0;

// FluidSynth reads a SoundFont's chunk headers a few bytes at a time: small reads are served from
// a window of the file read at once, so that loading costs a few system calls, not millions.
constexpr std::size_t kWindowBytes = 64 * 1024;

// One opening of the file by FluidSynth: its own position over the shared descriptor.
struct Reader {
    std::shared_ptr<SoundFontFile> file;
    std::uint64_t position = 0;
    std::vector<char> window;
    std::uint64_t windowStart = 0;

    bool InWindow(std::uint64_t offset, std::size_t count) const {
        return offset >= windowStart && offset - windowStart <= window.size() &&
               count <= window.size() - (offset - windowStart);
    }
    bool Fill(std::uint64_t offset) {
        const std::uint64_t left = file->size() - std::min(offset, file->size());
        window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, left)));
        windowStart = offset;
        if (!file->ReadAt(offset, window.data(), window.size())) {
            window.clear();
            return false;
        }
        return true;
    }
};

void* OpenReader(const char* key) {
    std::shared_ptr<SoundFontFile> file = SoundFontFile::Find(key != nullptr ? key : "");
    if (!file || !file->Unchanged()) {
        return nullptr;
    }
    auto* reader = new Reader;
    reader->file = std::move(file);
    return reader;
}

int Read(void* buffer, fluid_long_long_t count, void* handle) {
    Reader* reader = static_cast<Reader*>(handle);
    if (count < 0) {
        return FLUID_FAILED;
    }
    const std::size_t bytes = static_cast<std::size_t>(count);
    if (bytes >= kWindowBytes) {
        if (!reader->file->ReadAt(reader->position, buffer, bytes)) {
            return FLUID_FAILED;
        }
    } else {
        if (!reader->InWindow(reader->position, bytes) &&
            (!reader->Fill(reader->position) || !reader->InWindow(reader->position, bytes))) {
            return FLUID_FAILED;
        }
        std::memcpy(buffer, reader->window.data() + (reader->position - reader->windowStart),
                    bytes);
    }
    reader->position += bytes;
    return FLUID_OK;
}

int Seek(void* handle, fluid_long_long_t offset, int origin) {
    Reader* reader = static_cast<Reader*>(handle);
    long long base = 0;
    if (origin == SEEK_CUR) {
        base = static_cast<long long>(reader->position);
    } else if (origin == SEEK_END) {
        base = static_cast<long long>(reader->file->size());
    } else if (origin != SEEK_SET) {
        return FLUID_FAILED;
    }
    if (offset < -base) {
        return FLUID_FAILED;
    }
    reader->position = static_cast<std::uint64_t>(base + offset);
    return FLUID_OK;
}

fluid_long_long_t Tell(void* handle) {
    return static_cast<fluid_long_long_t>(static_cast<Reader*>(handle)->position);
}

int Close(void* handle) {
    delete static_cast<Reader*>(handle);
    return FLUID_OK;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::shared_ptr<SoundFontFile> SoundFontFile::Open(const std::string& path) {
    std::shared_ptr<SoundFontFile> file(new SoundFontFile(path));
    struct stat info {};
    if (!file->file_.IsOpen() || fstat(file->file_.fd(), &info) != 0) {
        return nullptr;
    }
    file->modified_ = info.st_mtim;
    std::lock_guard<std::mutex> lock(g_filesMutex);
    // Not a path anywhere: should FluidSynth's own loader be tried with it, it opens nothing.
    file->key_ = "rowcraft-soundfont:" + std::to_string(g_nextKey++) + ":" + path;
    g_files[file->key_] = file;
    return file;
}

SoundFontFile::SoundFontFile(const std::string& path) : file_(path), path_(path) {}

SoundFontFile::~SoundFontFile() {
    std::lock_guard<std::mutex> lock(g_filesMutex);
    g_files.erase(key_);
}

std::shared_ptr<SoundFontFile> SoundFontFile::Find(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_filesMutex);
    const auto it = g_files.find(key);
    return it != g_files.end() ? it->second.lock() : nullptr;
}

bool SoundFontFile::Unchanged() {
    if (Changed()) {
        return false;
    }
    struct stat info {};
    const bool same = fstat(file_.fd(), &info) == 0 && info.st_size >= 0 &&
                      static_cast<std::uint64_t>(info.st_size) == file_.size() &&
                      SameTime(info.st_mtim, modified_);
    if (!same) {
        changed_.store(true, std::memory_order_release);
    }
    return same;
}

bool SoundFontFile::ReadAt(std::uint64_t offset, void* out, std::size_t count) {
    if (offset > size() || count > size() - offset) {
        return false;  // past the end of the file as it was opened: the SoundFont is malformed
    }
    // Judged after reading as well, so that bytes written in the meantime are never used.
    if (!Unchanged() || !file_.ReadAt(offset, out, count) || !Unchanged()) {
        changed_.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

fluid_sfloader_t* NewSoundFontFileLoader(fluid_settings_t* settings) {
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    if (loader != nullptr &&
        fluid_sfloader_set_callbacks(loader, OpenReader, Read, Seek, Tell, Close) != FLUID_OK) {
        delete_fluid_sfloader(loader);
        return nullptr;
    }
    return loader;
}

}  // namespace midi
