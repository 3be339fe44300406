// SPDX-License-Identifier: MIT
// The operating system's calls on Windows.

#include "system.hpp"

#include <array>
#include <cstring>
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

bool is_directory(HANDLE stream_handle)
{
    FILE_BASIC_INFO information{};
    return ::GetFileInformationByHandleEx(stream_handle, FileBasicInfo, &information, sizeof information) !=
               0 &&
           (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether keys were pressed that would type something: the console's input
// also holds key releases, focus and mouse events.
bool keys_typed(HANDLE input)
{
    std::array<INPUT_RECORD, 64> records{};
    DWORD count = 0;
    if (::PeekConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &count) == 0)
        return false;
    for (DWORD index = 0; index < count; ++index) {
        INPUT_RECORD const& record = records[index];
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
            record.Event.KeyEvent.uChar.UnicodeChar != 0)
            return true;
    }
    return false;
}

std::optional<LARGE_INTEGER> file_position(HANDLE file)
{
    LARGE_INTEGER position{};
    if (::GetFileType(file) != FILE_TYPE_DISK ||
        ::SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT) == 0)
        return std::nullopt;
    return position;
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
        // Reading a directory fails as a function a directory does not have.
        if (is_directory(input))
            return {0, ERROR_DIRECTORY};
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

bool output_shares_errors()
{
    HANDLE const output = handle(Stream::output);
    HANDLE const errors = handle(Stream::errors);
    if (output == errors)
        return true;
    // Two handles of one file or pipe, as 2>&1 makes them, name one file.
    FILE_ID_INFO output_file{};
    FILE_ID_INFO errors_file{};
    return ::GetFileInformationByHandleEx(output, FileIdInfo, &output_file, sizeof output_file) != 0 &&
           ::GetFileInformationByHandleEx(errors, FileIdInfo, &errors_file, sizeof errors_file) != 0 &&
           output_file.VolumeSerialNumber == errors_file.VolumeSerialNumber &&
           std::memcmp(&output_file.FileId, &errors_file.FileId, sizeof output_file.FileId) == 0;
}

InputTerminal input_terminal()
{
    std::optional<DWORD> const mode = console_mode(handle(Stream::input));
    if (!mode)
        return {};
    // The console echoes Enter as CR LF, and control characters as they are.
    return {true, (*mode & ENABLE_LINE_INPUT) != 0, (*mode & ENABLE_ECHO_INPUT) != 0, false, false};
}

// Started from cmd, PowerShell or Windows Terminal, the console has the
// shell attached to it too; started from Explorer, only this run.
bool console_closes_with_run()
{
    if (!is_console(handle(Stream::input)) || !is_console(handle(Stream::output)) ||
        !is_console(handle(Stream::errors)))
        return false;
    std::array<DWORD, 2> processes{};
    return ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
}

// The console shows what was typed ahead only once it is read, so its echo
// always comes after the prompt before it.
bool input_waiting()
{
    return false;
}

// Keys typed ahead are not on the screen yet: the console shows them only as
// they are read. So they are dropped unseen.
DroppedInput drop_arriving_input(int milliseconds, char* /*buffer*/, std::size_t /*size*/)
{
    HANDLE const input = handle(Stream::input);
    ULONGLONG const deadline = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (;;) {
        bool const typed = keys_typed(input);
        static_cast<void>(::FlushConsoleInputBuffer(input));
        if (typed)
            return {true, 0};
        ULONGLONG const now = ::GetTickCount64();
        if (now >= deadline ||
            ::WaitForSingleObject(input, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0)
            return {};
    }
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

std::optional<std::uint64_t> input_position()
{
    std::optional<LARGE_INTEGER> const position = file_position(handle(Stream::input));
    if (!position)
        return std::nullopt;
    return static_cast<std::uint64_t>(position->QuadPart);
}

ReadResult read_input_at(std::uint64_t offset, char* buffer, std::size_t size)
{
    HANDLE const input = handle(Stream::input);
    std::optional<LARGE_INTEGER> const position = file_position(input);
    if (!position)
        return {0, ERROR_INVALID_FUNCTION};
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
    DWORD count = 0;
    BOOL const read = ::ReadFile(input, buffer, static_cast<DWORD>(size), &count, &at);
    DWORD const error = read != 0 ? 0 : ::GetLastError();
    // A read at an offset moves the position of a file opened for reading
    // in turn; it is put back where it was.
    static_cast<void>(::SetFilePointerEx(input, *position, nullptr, FILE_BEGIN));
    if (read == 0 && error != ERROR_HANDLE_EOF)
        return {0, static_cast<Error>(error)};
    return {count, 0};
}

Failure failure_of(Error error)
{
    switch (static_cast<DWORD>(error)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Failure::no_space;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return Failure::reader_gone;
    case ERROR_INVALID_HANDLE:
        return Failure::not_open;
    case ERROR_DIRECTORY:
        return Failure::directory;
    case ERROR_ACCESS_DENIED:
        return Failure::permission;
    default:
        return Failure::other;
    }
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
