#include "library/KvUserFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}

} // namespace

bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // A folder in the file's place can only be replaced when it is empty.
    if (target.isDirectory() && ! target.deleteFile())
        return false;

    const auto* data = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto temp = folder.getChildFile (target.getFileName() + ".tmp-"
                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        const auto tempPath = temp.getFullPathName();
        const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        const bool written = writeAll (fd, data, size) && ::fsync (fd) == 0;
        const bool closed = ::close (fd) == 0;
        if (! written || ! closed || ::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            ::unlink (tempPath.toRawUTF8());
            return false;
        }
        return true;
    }
    return false;
}
