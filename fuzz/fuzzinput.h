#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// The input in a heap block of exactly its size, seen through a QByteArray
// that does not copy it: a read one byte beyond the frame lands outside the
// block, where AddressSanitizer sees it. A copied QByteArray would carry a
// terminating NUL that hides such a read.
class ExactBytes
{
public:
    ExactBytes(const std::uint8_t *data, std::size_t size)
        : m_block(new char[size ? size : 1])
    {
        if (size)
            std::memcpy(m_block.get(), data, size);
        m_bytes = QByteArray::fromRawData(m_block.get(), qsizetype(size));
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    std::unique_ptr<char[]> m_block;
    QByteArray m_bytes;
};

// A property the code promises broke: a finding like any crash.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
