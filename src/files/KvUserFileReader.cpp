#include "files/KvUserFileReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct FileDescriptor
{
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

juce::String KvUserFileContents::asText() const
{
    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}

KvUserFileContents readUserFile (const juce::File& file, std::size_t maxBytes)
{
    KvUserFileContents result;

    if (file == juce::File())
        return result;

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It has no effect
    // on the regular files that are read below.
    FileDescriptor handle;
    do
        handle.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (handle.fd < 0 && errno == EINTR);

    if (handle.fd < 0)
    {
        result.status = (errno == ENOENT || errno == ENOTDIR) ? KvUserFileStatus::missing : KvUserFileStatus::readError;
        return result;
    }

    // Checked on the opened file, not the path: the path may be swapped between a check and the open.
    struct stat info
    {};
    if (::fstat (handle.fd, &info) != 0)
    {
        result.status = KvUserFileStatus::readError;
        return result;
    }

    if (! S_ISREG (info.st_mode))
    {
        result.status = KvUserFileStatus::notARegularFile;
        return result;
    }

    // The size is only a hint (the file may grow while it is read): the bound is on what is read.
    const std::size_t limit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
    const auto hinted = info.st_size > 0 ? (std::size_t) info.st_size : (std::size_t) 0;
    juce::MemoryBlock data (std::min (std::max (hinted, (std::size_t) 4096), limit), false);
    std::size_t total = 0;

    for (;;)
    {
        if (total == data.getSize())
        {
            if (total >= limit)
                break;

            // A full block is usually the whole file: a one-byte read tells, without growing (and
            // copying) the block only to shrink it again.
            char next = 0;
            const auto probed = ::read (handle.fd, &next, 1);
            if (probed < 0)
            {
                if (errno == EINTR)
                    continue;
                result.status = KvUserFileStatus::readError;
                return result;
            }
            if (probed == 0)
                break;

            data.setSize (std::min (std::max (total * 2, total + 1), limit), false);
            static_cast<char*> (data.getData())[total++] = next;
            continue;
        }

        const auto got = ::read (handle.fd, static_cast<char*> (data.getData()) + total, data.getSize() - total);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            result.status = KvUserFileStatus::readError;
            return result;
        }
        if (got == 0)
            break;
        total += (std::size_t) got;
    }

    if (total > maxBytes)
    {
        result.status = KvUserFileStatus::tooLarge;
        return result;
    }

    data.setSize (total, false);
    result.data = std::move (data);
    result.status = KvUserFileStatus::ok;
    return result;
}

long readUserDecimal (const juce::String& text)
{
    errno = 0;
    const long value = std::strtol (text.toRawUTF8(), nullptr, 10);
    return errno == ERANGE ? (value < 0 ? LONG_MIN : LONG_MAX) : value;
}
