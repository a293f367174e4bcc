/*
 * Wraps zlib for three needs. Inflate grows an output string toward the budget while feeding zlib
 * chunks that fit its uInt counters. InflatedSize runs the same loop into a scratch buffer only to
 * count bytes, and Deflate compresses in one call. In both inflate loops, the input consumed and
 * the output produced are measured by how avail_in and avail_out change across each inflate call.
 */
#include "Flate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace pdfsyntax {

DecodeResult Inflate(std::string_view in, std::size_t budget) {
    DecodeResult r;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) {
        r.status = DecodeStatus::Corrupt;
        return r;
    }
    // One byte past the budget tells "exactly the budget" from "more than the budget".
    const std::size_t cap = budget < std::numeric_limits<std::size_t>::max() ? budget + 1 : budget;
    std::string& out = r.bytes;
    // The first guess is four times the input, at least 1 KiB and never past cap. For example, 100
    // input bytes start at 1024 and 10 000 start at 40 000; the buffer doubles when full.
    out.resize(std::min(std::max<std::size_t>(in.size() * 4, 1024), cap));
    std::size_t inPos = 0;
    std::size_t have = 0;
    for (;;) {
        // A full buffer that already reached cap means the output passed the budget; otherwise it
        // doubles, clamped to cap.
        if (have == out.size()) {
            if (out.size() >= cap) {
                r.status = DecodeStatus::OverBudget;
                break;
            }
            out.resize(std::min(out.size() * 2, cap));
        }
        // zlib counts in uInt: at most 1 GiB at a time each way.
        const std::size_t inChunk = std::min<std::size_t>(in.size() - inPos, 1u << 30);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + inPos));
        zs.avail_in = static_cast<uInt>(inChunk);
        const std::size_t outChunk = std::min<std::size_t>(out.size() - have, 1u << 30);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        zs.avail_out = static_cast<uInt>(outChunk);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        inPos += inChunk - zs.avail_in;
        have += outChunk - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) {
            r.status = DecodeStatus::Corrupt;
            break;
        }
        // With Z_BUF_ERROR and room still left in the output, the cause can only be missing input.
        if (rc == Z_BUF_ERROR) {
            // No progress: the input ran out, unless only the output buffer was full.
            if (zs.avail_out != 0 || inPos >= in.size()) {
                r.status = DecodeStatus::Truncated;
                break;
            }
            continue;
        }
        if (rc != Z_OK) {   // memory or stream state error: nothing usable
            have = 0;
            r.status = DecodeStatus::Corrupt;
            break;
        }
        // zlib returned Z_OK with all input used and output room to spare, so it is waiting for
        // input that does not exist.
        if (inPos >= in.size() && zs.avail_out != 0) {
            r.status = DecodeStatus::Truncated;
            break;
        }
    }
    inflateEnd(&zs);
    // Output can reach cap, which is budget + 1; that extra byte is dropped here, so the returned
    // bytes never exceed the budget.
    if (have > budget) {
        have = budget;
        r.status = DecodeStatus::OverBudget;
    }
    out.resize(have);
    return r;
}

std::size_t InflatedSize(std::string_view in, std::size_t limit) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) return 0;
    // Each thread has its own 64 KiB scratch buffer, whose contents are never read.
    static thread_local char sink[1 << 16];
    std::size_t total = 0, inPos = 0;
    for (;;) {
        const std::size_t inChunk = std::min<std::size_t>(in.size() - inPos, 1u << 30);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + inPos));
        zs.avail_in = static_cast<uInt>(inChunk);
        zs.next_out = reinterpret_cast<Bytef*>(sink);
        zs.avail_out = sizeof sink;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        inPos += inChunk - zs.avail_in;
        total += sizeof sink - zs.avail_out;
        // Checked before rc, so a count past limit is returned even when this same call reached
        // the end of the stream.
        if (total > limit) break;
        if (rc != Z_OK) break;   // the end, an error, or no progress possible: what came out counts
        if (inPos >= in.size() && zs.avail_out != 0) break;
    }
    inflateEnd(&zs);
    return total;
}

std::string Deflate(std::string_view in, int level) {
    // compressBound is zlib's worst-case size, so compress2 has room; on success it sets bound to
    // the actual length.
    uLongf bound = compressBound(static_cast<uLong>(in.size()));
    std::string out(bound, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(in.data()),
                  static_cast<uLong>(in.size()), level) != Z_OK)
        return {};
    // Copies into a new string of exactly bound bytes instead of keeping the worst-case
    // allocation.
    return std::string(out.data(), bound);
}

} // namespace pdfsyntax
