// The output end of both writers: bytes go to a stream through a small buffer, and the sink
// counts them, so a writer knows each object's offset for its cross-reference table without
// asking the stream (tellp is slow on some streams and meaningless on others).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace pdfsyntax {

class CountingSink {
public:
    explicit CountingSink(std::ostream& out) : out_(out) {}
    CountingSink(const CountingSink&) = delete;
    CountingSink& operator=(const CountingSink&) = delete;
    ~CountingSink() { Flush(); }

    void Put(std::string_view s) {
        if (s.size() >= kFlushSize) return PutLarge(s);
        buffer_ += s;
        written_ += s.size();
        if (buffer_.size() >= kFlushSize) Flush();
    }
    // Large data (stream contents) goes straight to the stream, after what is buffered.
    void PutLarge(std::string_view s) {
        Flush();
        out_.write(s.data(), static_cast<std::streamsize>(s.size()));
        written_ += s.size();
    }
    void Flush() {
        if (!buffer_.empty()) out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
    // Bytes put so far, flushed or not: the offset of the next byte in the output.
    std::uint64_t Written() const { return written_; }
    // Flushes, then tells whether the stream took every byte.
    bool Good() {
        Flush();
        return static_cast<bool>(out_);
    }

private:
    static constexpr std::size_t kFlushSize = std::size_t(1) << 20;
    std::ostream& out_;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

} // namespace pdfsyntax
