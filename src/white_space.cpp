// SPDX-License-Identifier: MIT
#include "white_space.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// White space can run to hundreds of megabytes, and skipping it must keep up
// with the pipe it comes from, which a byte at a time does not: a long run is
// looked at 64 bytes at a time, in vector registers where the target has
// them (GCC and Clang lower the same code to scalar operations elsewhere;
// no flag is needed on any target).
using Bytes16 = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t BLOCK_SIZE = 4 * sizeof(Bytes16);

// Whether the block is all white space other than carriage returns, whose
// line ends depend on the byte after them; if it is, its line feeds are
// counted in lines.
bool take_plain_block(char const* bytes, LineCounter& lines)
{
    Bytes16 all_space = ~Bytes16{};
    Bytes16 feeds{}; // at most 4 in each lane
    for (std::size_t offset = 0; offset < BLOCK_SIZE; offset += sizeof(Bytes16)) {
        Bytes16 lanes;
        std::memcpy(&lanes, bytes + offset, sizeof lanes);
        Bytes16 const from_tab = lanes - static_cast<unsigned char>('\t');
        all_space &=
            reinterpret_cast<Bytes16>((lanes == ' ') | (from_tab <= static_cast<unsigned char>('\f' - '\t')));
        feeds -= reinterpret_cast<Bytes16>(lanes == '\n');
    }
    std::array<std::uint64_t, 2> halves{};
    std::memcpy(halves.data(), &all_space, sizeof halves);
    if ((halves[0] & halves[1]) != ~std::uint64_t{0})
        return false;
    std::array<std::uint64_t, 2> counts{};
    std::memcpy(counts.data(), &feeds, sizeof counts);
    // The eight byte-wide sums, each at most 8, add up in the top byte; a
    // line feed that begins the block ends no line after a carriage return.
    lines.line_ends += static_cast<std::int64_t>(((counts[0] + counts[1]) * 0x0101010101010101U) >> 56U) -
                       (lines.after_carriage_return && bytes[0] == '\n' ? 1 : 0);
    lines.after_carriage_return = false;
    return true;
}

} // namespace

std::size_t skip_space(std::string_view bytes, LineCounter& lines)
{
    std::size_t length = 0;
    for (;;) {
        // Most runs are a line end or a space or two, taken a byte at a
        // time; a longer run, a block at a time while its blocks are plain.
        while (length != 0 && bytes.size() - length >= BLOCK_SIZE &&
               take_plain_block(bytes.data() + length, lines))
            length += BLOCK_SIZE;
        for (std::size_t const end = std::min(bytes.size(), length + BLOCK_SIZE); length < end; ++length) {
            if (!is_entry_space(bytes[length]))
                return length;
            lines.take(bytes[length]);
        }
        if (length == bytes.size())
            return length;
    }
}
