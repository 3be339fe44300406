// SPDX-License-Identifier: MIT
// The operating system's calls on Windows.

#include "system.hpp"

#include <array>
#include <optional>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace os {

namespace {

HANDLE handle(Stream stream)
{
    switch (stream) {
    case Stream::input:
        return ::GetStdHandle(STD_INPUT_HANDLE);
    case Stream::output:
        return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case Stream::errors:
        break;
    }
    return ::GetStdHandle(STD_ERROR_HANDLE);
}

// The console's mode, when the stream is the console: a character device
// that answers GetConsoleMode (NUL is a character device too).
std::optional<DWORD> console_mode(HANDLE stream_handle)
{
    DWORD mode = 0;
    if (::GetFileType(stream_handle) != FILE_TYPE_CHAR || ::GetConsoleMode(stream_handle, &mode) == 0)
        return std::nullopt;
    return mode;
}

bool is_console(HANDLE stream_handle)
{
    return console_mode(stream_handle).has_value();
}

Error write_bytes(HANDLE stream_handle, char const* bytes, std::size_t count)
{
    while (count > 0) {
        DWORD written = 0;
        if (::WriteFile(stream_handle, bytes, static_cast<DWORD>(count), &written, nullptr) == 0)
            return static_cast<Error>(::GetLastError());
        bytes += written;
        count -= written;
    }
    return 0;
}

} // namespace

ReadResult read_input(char* buffer, std::size_t size)
{
    HANDLE const input = handle(Stream::input);
    DWORD count = 0;
    if (::ReadFile(input, buffer, static_cast<DWORD>(size), &count, nullptr) == 0) {
        DWORD const error = ::GetLastError();
        // A pipe whose writer has gone reports that as a failure; for the
        // reader it is the end of the input.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
            return {0, 0};
        return {0, static_cast<Error>(error)};
    }
    // At the console, Ctrl-Z then Enter ends the input, as Ctrl-D does on
    // Unix. Windows itself turns it into an empty read; some consoles hand
    // the Ctrl-Z over.
    if (count > 0 && buffer[0] == '\x1A' && is_console(input))
        return {0, 0};
    return {count, 0};
}

Error write_all(Stream stream, std::string_view text)
{
    // Each \n goes out as CR LF, Windows' line ending.
    HANDLE const output = handle(stream);
    std::array<char, 4096> translated{};
    while (!text.empty()) {
        std::size_t used = 0;
        while (!text.empty() && used + 2 <= translated.size()) {
            if (text.front() == '\n')
                translated[used++] = '\r';
            translated[used++] = text.front();
            text.remove_prefix(1);
        }
        if (Error const error = write_bytes(output, translated.data(), used); error != 0)
            return error;
    }
    return 0;
}

bool is_terminal(Stream stream)
{
    return is_console(handle(stream));
}

InputTerminal input_terminal()
{
    std::optional<DWORD> const mode = console_mode(handle(Stream::input));
    if (!mode)
        return {};
    return {true, (*mode & ENABLE_ECHO_INPUT) != 0};
}

// The console shows what was typed ahead only once it is read, so its echo
// always comes after the prompt before it.
bool input_waiting()
{
    return false;
}

void discard_typed_input()
{
    // If this fails, the typed-ahead lines are read as answers, as they would
    // have been anyway.
    static_cast<void>(::FlushConsoleInputBuffer(handle(Stream::input)));
}

void unread_input(std::size_t count)
{
    HANDLE const input = handle(Stream::input);
    if (::GetFileType(input) != FILE_TYPE_DISK)
        return;
    LARGE_INTEGER distance{};
    distance.QuadPart = -static_cast<LONGLONG>(count);
    // A file that cannot be rewound is left where reading stopped, as a
    // pipe is.
    static_cast<void>(::SetFilePointerEx(input, distance, nullptr, FILE_CURRENT));
}

char const* error_text(Error error)
{
    static std::array<char, 512> text{};
    DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    if (length == 0)
        return "unknown error";
    // The system's text ends with a line break of its own.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
        --length;
    text[length] = '\0';
    return text.data();
}

} // namespace os
