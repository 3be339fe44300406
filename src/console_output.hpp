#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Buffered output on a file descriptor, written with write(2) only when it
// has to be: before the program waits for input, and at the end.

// Bytes shown in a message the way they were typed: printable ASCII as it is,
// anything else as \xHH.
struct EscapedBytes {
    std::string_view bytes;
};

class Output {
  public:
    explicit Output(int file_descriptor) : file_descriptor_(file_descriptor) {}
    Output(Output const&) = delete;
    Output& operator=(Output const&) = delete;
    Output(Output&&) = delete;
    Output& operator=(Output&&) = delete;
    ~Output() = default;

    // Integers as "%d", floats as "%f" of their value widened to double.
    template <typename... Parts>
    void print(Parts const&... parts)
    {
        (put(parts), ...);
    }

    // Writes what is buffered. After a failure nothing more is written, and
    // error() keeps the errno of the write that failed.
    bool flush();

    [[nodiscard]] int error() const { return error_; }

    // Whether the last byte that reached the descriptor left a line unfinished,
    // as a prompt does.
    [[nodiscard]] bool line_open() const { return line_open_; }

    // A terminal echoes what is typed after a prompt; its last byte decides
    // whether the cursor stands at the start of a line.
    void note_echo(char last_byte) { line_open_ = last_byte != '\n'; }

  private:
    void put(std::string_view text);
    void put(char const* text) { put(std::string_view{text}); }
    void put(int number);
    void put(float number);
    void put(EscapedBytes escaped);
    void put(char character);

    int file_descriptor_;
    int error_ = 0;
    bool line_open_ = false;
    std::size_t used_ = 0;
    std::array<char, 4096> buffer_; // only the used_ bytes are ever looked at
};

// Writes all of text, retrying after interruptions and short writes. Returns
// 0, or the errno of the failure.
int write_all(int file_descriptor, std::string_view text);
