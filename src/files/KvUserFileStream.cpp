/*
 * Opens a file once, checks the opened descriptor rather than the path, and wraps it in a stream
 * that reads at explicit offsets. The size found at the open becomes the stream's fixed length,
 * which bounds both seeking and reading. On success the stream owns the descriptor and closes it
 * when destroyed; a refusal after the open closes it before returning null.
 */
#include "files/KvUserFileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class OpenedFileStream : public juce::InputStream
{
public:
    OpenedFileStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~OpenedFileStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Clamping keeps length - position in read from going negative.
        position = juce::jlimit ((juce::int64) 0, length, newPosition);
        return true;
    }

    // pread takes its offset as an argument, so position alone says where to read, and it moves
    // once, by what arrived. With length 100 and position 90, a request for 50 is cut to 10.
    int read (void* dest, int maxBytes) override
    {
        // Never past the length found at the open: a file that grows is read as it was.
        const auto wanted = (std::size_t) juce::jmin ((juce::int64) juce::jmax (0, maxBytes), length - position);
        std::size_t total = 0;

        while (total < wanted)
        {
            const auto got = ::pread (fd, static_cast<char*> (dest) + total, wanted - total, (off_t) (position + (juce::int64) total));
            if (got < 0 && errno == EINTR)
                continue;
            // An error, or an early end because the file shrank, gives the caller a short count.
            if (got <= 0)
                break;
            total += (std::size_t) got;
        }

        position += (juce::int64) total;
        return (int) total;
    }

private:
    int fd;
    juce::int64 length;
    juce::int64 position = 0;
};
} // namespace

std::unique_ptr<juce::InputStream> openUserFile (const juce::File& file, std::size_t maxBytes, KvUserFileStatus& status)
{
    status = KvUserFileStatus::missing;
    if (file == juce::File())
        return nullptr;

    int fd;
    do
        fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
    {
        status = (errno == ENOENT || errno == ENOTDIR) ? KvUserFileStatus::missing : KvUserFileStatus::readError;
        return nullptr;
    }

    struct stat info
    {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0)
    {
        status = S_ISREG (info.st_mode) ? KvUserFileStatus::readError : KvUserFileStatus::notARegularFile;
        ::close (fd);
        return nullptr;
    }

    if ((std::uint64_t) info.st_size > (std::uint64_t) maxBytes)
    {
        status = KvUserFileStatus::tooLarge;
        ::close (fd);
        return nullptr;
    }

    status = KvUserFileStatus::ok;
    return std::make_unique<OpenedFileStream> (fd, (juce::int64) info.st_size);
}
