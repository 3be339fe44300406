// SPDX-License-Identifier: MIT
// The operating system's calls on POSIX systems, on standard input put
// where each test needs it: what failures mean to the program, and reads at
// an offset that leave a file's position alone.

#include "system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

TEST(FailureOf, TellsTheFaultsThatHaveWordsOfTheirOwn)
{
    struct Case {
        os::Error error;
        os::Failure failure;
    };
    for (Case const expected :
         {Case{ENOSPC, os::Failure::no_space}, Case{EDQUOT, os::Failure::quota_exceeded},
          Case{EFBIG, os::Failure::file_too_large}, Case{EPIPE, os::Failure::reader_gone},
          Case{EBADF, os::Failure::not_open}, Case{EISDIR, os::Failure::directory},
          Case{EACCES, os::Failure::permission}, Case{EPERM, os::Failure::permission},
          Case{EIO, os::Failure::device}, Case{EINVAL, os::Failure::unsuitable},
          Case{ENOMEM, os::Failure::other}, Case{ECONNRESET, os::Failure::other}})
        EXPECT_EQ(os::failure_of(os::Stream::output, expected.error), expected.failure)
            << "errno " << expected.error;
}

// Standard input replaced for one test, and put back after it.
class OnStandardInput : public testing::Test {
  protected:
    void SetUp() override { saved_ = ::dup(STDIN_FILENO); }

    void TearDown() override
    {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }

    static void put(int descriptor)
    {
        ASSERT_EQ(::dup2(descriptor, STDIN_FILENO), STDIN_FILENO);
        ::close(descriptor);
    }

    int saved_ = -1;
};

TEST_F(OnStandardInput, ReadsAFileAtAnOffsetLeavingItsPositionAlone)
{
    int const file = ::memfd_create("grades-input", MFD_CLOEXEC);
    ASSERT_GE(file, 0);
    std::string const text = "7\n8\n5\n";
    ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(::lseek(file, 4, SEEK_SET), 4);
    put(file);
    EXPECT_EQ(os::input_position(), 4U);
    char buffer[8] = {};
    os::ReadResult const read = os::read_input_at(1, buffer, 3);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(std::string(buffer, read.count), "\n8\n");
    EXPECT_EQ(os::input_position(), 4U);
}

// A descriptor that is not open fails with EBADF, and so does standard
// input open for writing only: the open one is open the other way round.
// Only EBADF is: any other failure stays what it is.
TEST_F(OnStandardInput, IsOpenTheOtherWayOnlyForWritingOnly)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    int const writing = ends[1];
    put(::dup(writing));
    EXPECT_EQ(os::failure_of(os::Stream::input, EBADF), os::Failure::open_the_other_way);
    EXPECT_EQ(os::failure_of(os::Stream::input, EACCES), os::Failure::permission);
    put(ends[0]);
    EXPECT_EQ(os::failure_of(os::Stream::input, EBADF), os::Failure::not_open);
    put(::open("/dev/null", O_RDWR | O_CLOEXEC));
    EXPECT_EQ(os::failure_of(os::Stream::input, EBADF), os::Failure::not_open);
    ::close(STDIN_FILENO);
    EXPECT_EQ(os::failure_of(os::Stream::input, EBADF), os::Failure::not_open);
    ::close(writing);
}

TEST_F(OnStandardInput, HasNoPositionInAPipe)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    put(ends[0]);
    EXPECT_FALSE(os::input_position().has_value());
    char buffer[8] = {};
    os::ReadResult const read = os::read_input_at(0, buffer, sizeof buffer);
    EXPECT_EQ(read.count, 0U);
    EXPECT_EQ(read.error, ESPIPE);
    ::close(ends[1]);
}

// A terminal that stays in line mode, as one whose modes the wait after a
// typo could not take: Ctrl-D on an empty line arrives as a read of nothing,
// which is still a key that came, and a line as its bytes; a quiet terminal
// brings nothing.
TEST_F(OnStandardInput, DropsWhatATerminalInLineModeHandsOver)
{
    int const controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(controller, 0);
    ASSERT_EQ(::grantpt(controller), 0);
    ASSERT_EQ(::unlockpt(controller), 0);
    int const terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    put(terminal);
    char buffer[16] = {};
    EXPECT_FALSE(os::drop_arriving_input(0, buffer, sizeof buffer).arrived);
    // Each is there before the wait begins; the limit only keeps a fault
    // from hanging the test.
    constexpr int LIMIT_MILLISECONDS = 60'000;
    ASSERT_EQ(::write(controller, "\x04", 1), 1);
    os::DroppedInput const ctrl_d = os::drop_arriving_input(LIMIT_MILLISECONDS, buffer, sizeof buffer);
    EXPECT_TRUE(ctrl_d.arrived) << "Ctrl-D was taken for a quiet terminal";
    EXPECT_EQ(ctrl_d.count, 0U);
    ASSERT_EQ(::write(controller, "7\n", 2), 2);
    os::DroppedInput const line = os::drop_arriving_input(LIMIT_MILLISECONDS, buffer, sizeof buffer);
    EXPECT_TRUE(line.arrived);
    EXPECT_EQ(std::string(buffer, line.count), "7\n");
    ::close(controller);
}

} // namespace
