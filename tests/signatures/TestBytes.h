#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trelin::signatures::testing {

inline std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// A small deterministic generator (SplitMix64), the same sequence on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // A number in [0, bound).
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    bool chance(std::size_t percent) { return below(100) < percent; }

private:
    std::uint64_t m_state;
};

inline std::string randomBytes(Random& random, std::size_t length) {
    std::string bytes(length, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(static_cast<unsigned char>(random.next() & 0xFFu));
    }
    return bytes;
}

// CRC-32/ISO-HDLC one bit at a time, with no table: an independent check of the table loop and
// of the fast routine.
inline std::uint32_t bitwiseCrc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            const std::uint32_t lowBit = crc & 1u;
            crc >>= 1;
            if (lowBit != 0) {
                crc ^= 0xEDB88320u;
            }
        }
    }
    return ~crc;
}

} // namespace trelin::signatures::testing
