/*
 * Replaces and moves files so that a target name never shows a half-written result of a failed
 * call. Text passes through replaceFileWithText, which prepares the folder and hands UTF-8 bytes
 * to replaceFileWithBytes; that fills a temporary sibling through writeAll, closes it and renames
 * it over the target. Moves take their own path and leave it to the kernel to refuse a taken name.
 * The calls share no state.
 */
#include "library/KvUserFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
bool writeAll (int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            // A signal came before any byte was taken, so data and size still hold and the same
            // write is repeated.
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may accept less than asked: with 10 bytes left and 4 taken, the next round
        // starts 4 further on with size 6.
        data += written;
        size -= (std::size_t) written;
    }
    return true;
}

} // namespace

bool replaceFileWithBytes (const juce::File& target, const void* data, std::size_t size, bool syncToDisk)
{
    if (target.isDirectory())
        return false;

    const auto folder = target.getParentDirectory();

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        // The sibling shares the target's folder because rename cannot cross file systems.
        const auto temp = folder.getChildFile (target.getFileName() + ".tmp-"
                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        const auto tempPath = temp.getFullPathName();
        // O_EXCL fails on an existing name, a symbolic link included, so no other file is ever
        // opened here; the umask narrows 0666.
        const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        const bool written = writeAll (fd, static_cast<const char*> (data), size) && (! syncToDisk || ::fsync (fd) == 0);
        // Runs after a failed write too, so the descriptor is always released; close can also
        // report a late write error, which must stop the rename.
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

bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // A folder in the file's place can only be replaced when it is empty.
    if (target.isDirectory() && ! target.deleteFile())
        return false;

    // The byte count leaves out the terminating zero, so none lands in the file.
    return replaceFileWithBytes (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool moveFileWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();

    if (! source.existsAsFile() || target.exists())
        return false;

    // The check above can race with another program; the kernel's no-replace rename cannot.
    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;

    // These two codes mean the flag or the call is unsupported; any other, such as EEXIST for a
    // taken name, is a real refusal.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without the no-replace rename: a hard link fails when the name is taken.
    if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
        return false;

    return ::unlink (from.toRawUTF8()) == 0;
}
