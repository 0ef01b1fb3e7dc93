// Small WAV fixtures written by the sound tests themselves.
#pragma once
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace test {

// The header of a mono WAV of `format` (1 PCM, 3 IEEE float) whose samples take `bytes` each;
// the sample data follows it.
inline void WriteWavHeader(std::ofstream& f, std::uint16_t format, std::uint16_t bytes, int rate,
                           std::uint32_t dataBytes) {
    auto put32 = [&f](std::uint32_t v) { f.write(reinterpret_cast<char*>(&v), 4); };
    auto put16 = [&f](std::uint16_t v) { f.write(reinterpret_cast<char*>(&v), 2); };
    f.write("RIFF", 4);
    put32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(16);
    put16(format);
    put16(1);
    put32(static_cast<std::uint32_t>(rate));
    put32(static_cast<std::uint32_t>(rate * bytes));
    put16(bytes);
    put16(static_cast<std::uint16_t>(8 * bytes));
    f.write("data", 4);
    put32(dataBytes);
}

// 16-bit PCM, mono. Samples are -1..1.
inline void WriteWav(const std::string& path, const std::vector<float>& samples, int rate) {
    std::ofstream f(path, std::ios::binary);
    WriteWavHeader(f, 1, 2, rate, static_cast<std::uint32_t>(samples.size() * 2));
    for (float s : samples) {
        const auto v =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0f)));
        f.write(reinterpret_cast<const char*>(&v), 2);
    }
}

// A 32-bit float WAV, mono: the mixer takes its samples exactly as written.
inline void WriteFloatWav(const std::string& path, const std::vector<float>& samples, int rate) {
    std::ofstream f(path, std::ios::binary);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    WriteWavHeader(f, 3, 4, rate, dataBytes);
    f.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

// A full-scale sine of `seconds` at `hz`.
inline std::vector<float> Tone(double seconds, int rate, double hz = 1000.0) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
    }
    return samples;
}

}  // namespace test
