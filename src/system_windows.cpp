// SPDX-License-Identifier: MIT
// The operating system's calls on Windows.

#include "system.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <type_traits>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace os {

static_assert(std::is_same_v<Error, DWORD>, "a failure is held as GetLastError() gives it");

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

// The characters that the key presses among records type, as UTF-8, in
// buffer, which has room for three bytes a record; how many bytes. The
// console's input also holds key releases, focus and mouse events.
std::size_t typed_characters(INPUT_RECORD const* records, DWORD count, char* buffer)
{
    std::array<wchar_t, 64> typed{};
    int units = 0;
    for (DWORD index = 0; index < count; ++index) {
        KEY_EVENT_RECORD const& key = records[index].Event.KeyEvent;
        if (records[index].EventType == KEY_EVENT && key.bKeyDown != 0 && key.uChar.UnicodeChar != 0)
            typed[static_cast<std::size_t>(units++)] = key.uChar.UnicodeChar;
    }
    if (units == 0)
        return 0;
    int const bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, typed.data(), units, buffer, 3 * units, nullptr, nullptr);
    return static_cast<std::size_t>(bytes > 0 ? bytes : 0);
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
            return ::GetLastError();
        bytes += written;
        count -= written;
    }
    return 0;
}

// A console shows text in its output code page, which is seldom UTF-8: it is
// handed UTF-16 instead, so that every character is drawn as it is.
Error write_console(HANDLE console, char const* bytes, std::size_t count)
{
    std::array<wchar_t, 4096> units{};
    int const length = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(count), units.data(),
                                             static_cast<int>(units.size()));
    if (length <= 0)
        return ::GetLastError();
    for (DWORD done = 0; done < static_cast<DWORD>(length);) {
        DWORD written = 0;
        if (::WriteConsoleW(console, units.data() + done, static_cast<DWORD>(length) - done, &written,
                            nullptr) == 0)
            return ::GetLastError();
        done += written;
    }
    return 0;
}

// Whether byte continues a UTF-8 sequence begun before it.
constexpr bool continues_a_character(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// The keys typed at a console, which come as UTF-16, as UTF-8: what one
// ReadConsoleW gets, and what of it a read had no room for yet.
struct ConsoleKeys {
    std::array<char, 3 * 1024> bytes{};
    std::size_t begin = 0;
    std::size_t end = 0;
    wchar_t high_surrogate = 0; // the first half of a pair whose second is still to come
};

ConsoleKeys console_keys;

ReadResult read_console(HANDLE console, char* buffer, std::size_t size)
{
    ConsoleKeys& keys = console_keys;
    while (keys.begin == keys.end) {
        std::array<wchar_t, 1024> units{};
        DWORD kept = 0;
        if (keys.high_surrogate != 0) {
            units[0] = keys.high_surrogate;
            kept = 1;
        }
        DWORD count = 0;
        if (::ReadConsoleW(console, units.data() + kept, static_cast<DWORD>(units.size()) - kept, &count,
                           nullptr) == 0)
            return {0, ::GetLastError()};
        if (count == 0)
            return {0, 0};
        count += kept;
        keys.high_surrogate = 0;
        // Ctrl-Z then Enter ends the input, as Ctrl-D does on Unix.
        if (units[0] == L'\x1A')
            return {0, 0};
        if (units[count - 1] >= 0xD800 && units[count - 1] <= 0xDBFF)
            keys.high_surrogate = units[--count];
        int const length =
            ::WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(count), keys.bytes.data(),
                                  static_cast<int>(keys.bytes.size()), nullptr, nullptr);
        keys.begin = 0;
        keys.end = static_cast<std::size_t>(length > 0 ? length : 0);
    }
    std::size_t const count = std::min(size, keys.end - keys.begin);
    std::memcpy(buffer, keys.bytes.data() + keys.begin, count);
    keys.begin += count;
    return {count, 0};
}

} // namespace

namespace {

// Two handles of one file or pipe, as 2>&1 makes them, name one file.
bool one_file(HANDLE output, HANDLE errors)
{
    if (output == errors)
        return true;
    FILE_ID_INFO output_file{};
    FILE_ID_INFO errors_file{};
    return ::GetFileInformationByHandleEx(output, FileIdInfo, &output_file, sizeof output_file) != 0 &&
           ::GetFileInformationByHandleEx(errors, FileIdInfo, &errors_file, sizeof errors_file) != 0 &&
           output_file.VolumeSerialNumber == errors_file.VolumeSerialNumber &&
           std::memcmp(&output_file.FileId, &errors_file.FileId, sizeof output_file.FileId) == 0;
}

Streams ask_streams()
{
    Streams streams;
    if (std::optional<DWORD> const mode = console_mode(handle(Stream::input))) {
        // The console echoes Enter as CR LF, and control characters as they
        // are, but only what is read, and a long line in pieces.
        streams.input.is_terminal = true;
        streams.input.canonical = (*mode & ENABLE_LINE_INPUT) != 0;
        streams.input.echoes = (*mode & ENABLE_ECHO_INPUT) != 0;
        streams.input.reads_whole_lines = false;
        streams.input.echoes_ahead = false;
    }
    streams.output_is_terminal = is_console(handle(Stream::output));
    streams.errors_is_terminal = is_console(handle(Stream::errors));
    streams.output_shares_errors = one_file(handle(Stream::output), handle(Stream::errors));
    // Started from cmd, PowerShell or Windows Terminal, the console has the
    // shell attached to it too; started from Explorer, only this run.
    std::array<DWORD, 2> processes{};
    streams.console_closes_with_run =
        streams.input.is_terminal && streams.output_is_terminal && streams.errors_is_terminal &&
        ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
    return streams;
}

} // namespace

Streams const& standard_streams()
{
    static Streams const streams = ask_streams();
    return streams;
}

ReadResult read_input(InputTerminal const& terminal, char* buffer, std::size_t size)
{
    HANDLE const input = handle(Stream::input);
    if (terminal.is_terminal)
        return read_console(input, buffer, size);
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
        return {0, error};
    }
    return {count, 0};
}

namespace {

// The console that shows what is typed at the console on standard input:
// standard output's, or standard error's where standard output goes
// elsewhere; none when neither is a console.
HANDLE typing_console(Streams const& streams)
{
    if (streams.output_is_terminal)
        return handle(Stream::output);
    return streams.errors_is_terminal ? handle(Stream::errors) : INVALID_HANDLE_VALUE;
}

// Each \n goes out as CR LF, Windows' line ending; a console is written to
// in pieces that end where a character does.
Error write_text(HANDLE output, bool to_console, std::string_view text)
{
    std::array<char, 4096> translated{};
    while (!text.empty()) {
        std::size_t used = 0;
        while (!text.empty() && used + 2 <= translated.size()) {
            if (text.front() == '\n')
                translated[used++] = '\r';
            translated[used++] = text.front();
            text.remove_prefix(1);
        }
        std::size_t whole = used;
        if (to_console && !text.empty() && continues_a_character(text.front())) {
            while (whole > 0 && continues_a_character(translated[whole - 1]))
                --whole;
            --whole; // the character's first byte
        }
        Error const error = to_console ? write_console(output, translated.data(), whole)
                                       : write_bytes(output, translated.data(), whole);
        if (error != 0)
            return error;
        // The start of a character cut short goes with the next piece.
        std::size_t const left = used - whole;
        text = std::string_view{text.data() - left, text.size() + left};
    }
    return 0;
}

} // namespace

Error write_all(Streams const& streams, Stream stream, std::string_view text)
{
    return write_text(handle(stream), streams.shows(stream), text);
}

Error write_echo(Streams const& streams, std::string_view text)
{
    return write_text(typing_console(streams), true, text);
}

// The console shows what was typed ahead only once it is read, so its echo
// always comes after the prompt before it.
bool input_waiting()
{
    return false;
}

// The console hands over every key it holds whatever its mode, and shows
// only what is read: nothing needs changing for the wait, and what it drops
// is shown by the program, as the console would have echoed it.
KeysAsTyped::KeysAsTyped(Streams const& streams) : modes_(streams.input)
{
    if (modes_.is_terminal)
        echo_ = modes_.echoes && typing_console(streams) != INVALID_HANDLE_VALUE ? Echo::all : Echo::nothing;
    modes_ = {modes_.is_terminal, false, false, false, false, true};
}

KeysAsTyped::~KeysAsTyped() = default;

DroppedInput drop_arriving_input(int milliseconds, char* buffer, std::size_t size)
{
    HANDLE const input = handle(Stream::input);
    ULONGLONG const deadline =
        ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
        std::array<INPUT_RECORD, 64> records{};
        DWORD const room = static_cast<DWORD>(std::min(records.size(), size / 3));
        DWORD waiting = 0;
        DWORD count = 0;
        if (::GetNumberOfConsoleInputEvents(input, &waiting) == 0)
            return {};
        if (waiting > 0) {
            if (::ReadConsoleInputW(input, records.data(), std::min(room, waiting), &count) == 0)
                return {};
            if (std::size_t const typed = typed_characters(records.data(), count, buffer); typed > 0)
                return {true, typed};
            continue;
        }
        ULONGLONG const now = ::GetTickCount64();
        if (milliseconds >= 0 && now >= deadline)
            return {};
        DWORD const timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(deadline - now);
        if (::WaitForSingleObject(input, timeout) != WAIT_OBJECT_0)
            return {};
    }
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
        return {0, error};
    return {count, 0};
}

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's headers do not define.
constexpr DWORD DISK_QUOTA_EXCEEDED = 1295;

// The failures that a run meets on Windows, each in the program's own
// words, so that no English word of an English Windows, and no text in the
// wrong code page, lands in a message.
// A stream open the other way round fails as access denied, which Windows
// tells as it tells a handle opened without the access: the program cannot
// tell them apart.
Failure failure_of(Stream /*stream*/, Error error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Failure::no_space;
    case DISK_QUOTA_EXCEEDED:
        return Failure::quota_exceeded;
    case ERROR_FILE_TOO_LARGE:
        return Failure::file_too_large;
    // A pipe whose other end has gone: closed, being closed, or no longer
    // connected, as wine tells it (a reset connection too).
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return Failure::reader_gone;
    case ERROR_INVALID_HANDLE:
        return Failure::not_open;
    case ERROR_DIRECTORY:
        return Failure::directory;
    // A handle opened without the access, a stream open the other way round
    // among them, or a disk that is write-protected.
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return Failure::permission;
    case ERROR_IO_DEVICE:
    case ERROR_GEN_FAILURE:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
        return Failure::device;
    // A handle of a kind that cannot be read or written.
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return Failure::unsuitable;
    default:
        return Failure::other;
    }
}

// The system's text, in the user's language, taken as UTF-16 and written as
// UTF-8, which is what a message is written in: the ANSI code page's text
// would come out garbled on any console.
char const* error_text(Error error)
{
    std::array<wchar_t, 512> wide{};
    static std::array<char, 3 * 512 + 1> text{};
    DWORD const length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          error, 0, wide.data(), static_cast<DWORD>(wide.size()), nullptr);
    if (length == 0) {
        std::array<char, 32> number{};
        auto const written = std::to_chars(number.data(), number.data() + number.size(), error);
        std::string_view const unknown = "erro desconhecido (código ";
        char* end = std::copy(unknown.begin(), unknown.end(), text.begin());
        end = std::copy(number.data(), written.ptr, end);
        *end++ = ')';
        *end = '\0';
        return text.data();
    }
    // Windows ends its texts with a line break, which a message has of its
    // own.
    DWORD units = length;
    while (units > 0 && (wide[units - 1] == L'\n' || wide[units - 1] == L'\r' || wide[units - 1] == L' '))
        --units;
    // A surrogate without its other half becomes U+FFFD.
    int const bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(units), text.data(),
                                            static_cast<int>(text.size() - 1), nullptr, nullptr);
    text[static_cast<std::size_t>(bytes > 0 ? bytes : 0)] = '\0';
    return text.data();
}

} // namespace os
