// MappedInput: a whole input in memory without a copy where it can be: a
// regular file is mapped, anything else (standard input, a pipe) is read
// into an aligned buffer. The data start on a page boundary either way.
#pragma once

#include <cstddef>
#include <string>

namespace ZnTool {

class MappedInput {
public:
    MappedInput() = default;
    MappedInput(const MappedInput &) = delete;
    MappedInput &operator=(const MappedInput &) = delete;
    ~MappedInput();

    // "-" or "" is standard input. False with a message on failure.
    bool open(const std::string &path, std::string *error);
    const char *data() const { return bytes; }
    std::size_t size() const { return length; }

private:
    char *bytes = nullptr;
    std::size_t length = 0;
    std::size_t capacity = 0; // of the mapping, or of the buffer
    bool mapped = false;
};

} // namespace ZnTool
