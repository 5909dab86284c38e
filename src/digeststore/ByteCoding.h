#pragma once

// The store file's primitives: little-endian words, unsigned LEB128 numbers and the zigzag form
// of signed ones, and strings with their length first. The reader checks every length against
// what is left and stays failed after its first failure, so a damaged input is found out once
// at the end of a record instead of at every field.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace trelin::digeststore {

class ByteWriter {
public:
    void word32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            m_bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }
    void word64(std::uint64_t value) {
        word32(static_cast<std::uint32_t>(value));
        word32(static_cast<std::uint32_t>(value >> 32));
    }
    void byte(std::uint8_t value) { m_bytes.push_back(static_cast<char>(value)); }
    void number(std::uint64_t value) {
        while (value >= 0x80) {
            m_bytes.push_back(static_cast<char>((value & 0x7F) | 0x80));
            value >>= 7;
        }
        m_bytes.push_back(static_cast<char>(value));
    }
    void signedNumber(std::int64_t value) {
        const auto bits = static_cast<std::uint64_t>(value);
        number((bits << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0));
    }
    void bytes(const void* data, std::size_t length) {
        m_bytes.append(static_cast<const char*>(data), length);
    }
    void text(std::string_view value) {
        number(value.size());
        m_bytes.append(value);
    }

    std::string& content() { return m_bytes; }

private:
    std::string m_bytes;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const std::byte> bytes) : m_bytes(bytes) {}

    bool failed() const { return m_failed; }
    std::size_t left() const { return m_bytes.size() - m_at; }
    bool atEnd() const { return m_at == m_bytes.size(); }

    std::uint32_t word32() {
        if (!take(4)) {
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value |= std::uint32_t{static_cast<std::uint8_t>(m_bytes[m_at - 4 + i])} << (8 * i);
        }
        return value;
    }
    std::uint64_t word64() {
        const std::uint64_t low = word32();
        return low | (std::uint64_t{word32()} << 32);
    }
    std::uint8_t byte() { return take(1) ? static_cast<std::uint8_t>(m_bytes[m_at - 1]) : 0; }
    // At most ten bytes, and none that sets bits beyond the 64th.
    std::uint64_t number() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (!take(1)) {
                return 0;
            }
            const auto piece = static_cast<std::uint8_t>(m_bytes[m_at - 1]);
            if (shift == 63 && piece > 1) {
                return fail();
            }
            value |= std::uint64_t{piece & 0x7FU} << shift;
            if ((piece & 0x80) == 0) {
                return value;
            }
        }
        return fail();
    }
    std::int64_t signedNumber() {
        const std::uint64_t bits = number();
        return static_cast<std::int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
    }
    // A number that counts things of at least one byte each that follow: never more than the
    // bytes left, so a damaged count cannot make a reader reserve room for more.
    std::size_t count() {
        const std::uint64_t value = number();
        if (value > left()) {
            return static_cast<std::size_t>(fail());
        }
        return static_cast<std::size_t>(value);
    }
    void bytes(void* into, std::size_t length) {
        if (take(length)) {
            std::memcpy(into, m_bytes.data() + m_at - length, length);
        }
    }
    std::string text() {
        const std::size_t length = count();
        if (!take(length)) {
            return {};
        }
        return std::string(reinterpret_cast<const char*>(m_bytes.data()) + m_at - length, length);
    }
    // Marks the input damaged (a value out of its range).
    std::uint64_t fail() {
        m_failed = true;
        m_at = m_bytes.size();
        return 0;
    }

private:
    bool take(std::size_t length) {
        if (m_failed || length > left()) {
            fail();
            return false;
        }
        m_at += length;
        return true;
    }

    std::span<const std::byte> m_bytes;
    std::size_t m_at = 0;
    bool m_failed = false;
};

} // namespace trelin::digeststore
