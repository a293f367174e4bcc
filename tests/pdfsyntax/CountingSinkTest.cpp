#include "CountingSink.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using pdfsyntax::CountingSink;

// Offsets come from the count, so the count must match the bytes the stream ends up with, in
// order, whether a piece went through the buffer or straight to the stream.
TEST(CountingSink, CountsEveryByteInOrder) {
    std::ostringstream out;
    const std::string large(std::size_t(1) << 20, 'x');
    {
        CountingSink sink(out);
        sink.Put("%PDF-1.4\n");
        EXPECT_EQ(sink.Written(), 9u);
        sink.PutLarge("stream data");
        sink.Put("endobj\n");
        sink.Put(large);   // as large as the buffer: goes straight through, after what is buffered
        sink.Put("%%EOF\n");
        EXPECT_EQ(sink.Written(), 9u + 11u + 7u + large.size() + 6u);
        EXPECT_TRUE(sink.Good());
    }
    EXPECT_EQ(out.str(), "%PDF-1.4\nstream dataendobj\n" + large + "%%EOF\n");
}

TEST(CountingSink, GoodFlushesAndReportsAFailedStream) {
    std::ostringstream out;
    CountingSink sink(out);
    sink.Put("abc");
    EXPECT_EQ(out.str(), "");   // still buffered
    EXPECT_TRUE(sink.Good());
    EXPECT_EQ(out.str(), "abc");
    out.setstate(std::ios::badbit);
    sink.Put("def");
    EXPECT_FALSE(sink.Good());
}
