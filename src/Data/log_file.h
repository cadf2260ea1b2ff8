#pragma once
// Reading a performance log's bytes: into memory that is kept from one read
// to the next, and failing when the file cannot be read to its end.

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// Bytes whose memory is kept when they shrink, and which grow without
// clearing what they add: a read fills it at once.
class ByteBuffer {
public:
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    char* data() { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }

    // Room for `capacity` bytes, those held kept.
    void reserve(std::size_t capacity);
    // Bytes past the old size are not set.
    void resize(std::size_t size);

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Appends everything `in` holds from where it stands to its end to `out`;
// `expected` is how much that probably is. Throws the fitting ZarvoError,
// naming `file`, when the stream fails before its end: a read that stops
// short is never taken for the end of the file.
void read_to_end(std::istream& in, ByteBuffer& out, std::size_t expected, const std::string& file);

// True when the next expected.size() bytes of `in` are `expected`, read
// through `scratch`; false at the first difference or when the stream ends
// before. Throws as read_to_end does when the stream fails.
bool next_bytes_equal(std::istream& in, std::string_view expected, std::vector<char>& scratch,
                      const std::string& file);

}  // namespace zarvo
