/*
 * Puts new content in place by filling a randomly named sibling of the target and renaming it. In
 * KvStagedFile, write creates, locks, fills and closes the sibling and only then records its path;
 * commit renames it or discard unlinks it, and an empty siblingPath means there is nothing left to
 * do. The replace functions run both steps in one call. The sweep for leftovers recognises the
 * same name pattern and tries the same lock, passing over a sibling whose lock it cannot get.
 */
#include "files/KvUserFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Both the writer and the sweep build on this text: if it changed, siblings left under the old
// marker would no longer be found.
const char* const siblingMarker = ".tmp-";

// The system may take fewer bytes than asked, so the pointer and the count advance by what was
// taken. A size of zero succeeds at once, which makes empty content valid.
bool writeAll (int fd, const char* data, std::size_t size)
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
        size -= (std::size_t) written;
    }
    return true;
}

// Returns 0 with the lock held, else nonzero with errno set for the caller to examine. Closing the
// descriptor releases the lock.
int lockWithoutWaiting (int fd)
{
    int result;
    do
        result = ::flock (fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result;
}

// The target's name when the file name is one of a write's siblings, else an empty string.
juce::String targetNameOfSibling (const juce::String& fileName)
{
    // The last marker counts, so a target whose own name holds one still works:
    // "a.tmp-1.tmp-0000beef" gives "a.tmp-1". A marker at the very start leaves no target name and
    // is refused.
    const int marker = fileName.lastIndexOf (siblingMarker);
    if (marker <= 0)
        return {};

    const auto digits = fileName.substring (marker + (int) std::strlen (siblingMarker));
    if (digits.isEmpty() || digits.length() > 8 || ! digits.containsOnly ("0123456789abcdef"))
        return {};

    return fileName.substring (0, marker);
}
} // namespace

//==================================================================================================
KvStagedFile::~KvStagedFile()
{
    discard();
}

KvStagedFile::KvStagedFile (KvStagedFile&& other) noexcept
    : target (std::move (other.target)), siblingPath (std::move (other.siblingPath))
{
    // The emptied path keeps the other object's destructor from unlinking the sibling this one now
    // owns.
    other.siblingPath.clear();
}

KvStagedFile& KvStagedFile::operator= (KvStagedFile&& other) noexcept
{
    if (this != &other)
    {
        // The sibling staged here so far goes first: once its path is overwritten, nothing else
        // would remove it.
        discard();
        target = std::move (other.target);
        siblingPath = std::move (other.siblingPath);
        other.siblingPath.clear();
    }
    return *this;
}

bool KvStagedFile::write (const juce::File& newTarget, const void* data, std::size_t size, bool syncToDisk)
{
    discard();

    if (newTarget == juce::File() || newTarget.isDirectory())
        return false;

    const auto folder = newTarget.getParentDirectory();

    // Only a name already taken or a sibling locked by someone else leads to another attempt; any
    // other failure to open ends the write at once.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto hex = juce::String::toHexString ((juce::uint32) juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8);
        const auto path = folder.getChildFile (newTarget.getFileName() + siblingMarker + hex).getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        // Held while the bytes go in. A sweep that got here first is removing this very name:
        // try another one (a file system without such locks writes unlocked).
        if (lockWithoutWaiting (fd) != 0 && errno == EWOULDBLOCK)
        {
            ::close (fd);
            continue;
        }

        const bool written = writeAll (fd, static_cast<const char*> (data), size) && (! syncToDisk || ::fsync (fd) == 0);
        // Closing can report a write error that was delayed until then, so its result counts as
        // much as the write's.
        const bool closed = ::close (fd) == 0;
        if (! written || ! closed)
        {
            ::unlink (path.toRawUTF8());
            return false;
        }

        target = newTarget;
        siblingPath = path;
        return true;
    }
    return false;
}

bool KvStagedFile::commit()
{
    if (siblingPath.isEmpty())
        return false;

    // Sibling and target share a folder, so the new name takes effect in a single step.
    const bool renamed = ::rename (siblingPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! renamed)
        ::unlink (siblingPath.toRawUTF8());
    // Cleared on either outcome, so a later discard cannot unlink a file that has since taken that
    // name.
    siblingPath.clear();
    return renamed;
}

void KvStagedFile::discard()
{
    if (siblingPath.isNotEmpty())
        ::unlink (siblingPath.toRawUTF8());
    siblingPath.clear();
}

//==================================================================================================
bool replaceFileWithBytes (const juce::File& target, const void* data, std::size_t size, bool syncToDisk)
{
    KvStagedFile staged;
    return staged.write (target, data, size, syncToDisk) && staged.commit();
}

bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // A folder in the file's place can only be replaced when it is empty.
    if (target.isDirectory() && ! target.deleteFile())
        return false;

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

    // Only these two errors lead to the fallback. Any other, such as EEXIST for a name already
    // taken, is a refusal and must end the move here.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without the no-replace rename: a hard link fails when the name is taken.
    if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
        return false;

    return ::unlink (from.toRawUTF8()) == 0;
}

int removeInterruptedWrites (const juce::File& folder, const std::function<bool (const juce::String&)>& isOwnFile)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return 0;

    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*" + juce::String (siblingMarker) + "*",
                                                            juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto targetName = targetNameOfSibling (file.getFileName());
        if (targetName.isEmpty() || ! isOwnFile (targetName))
            continue;

        const auto path = file.getFullPathName();
        // Never through a link, and never waiting on a FIFO: only a regular file is ours.
        const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;

        struct stat opened
        {
        }, named {};
        // A writer that still runs holds its sibling's lock; a killed one released it.
        const bool stale = ::fstat (fd, &opened) == 0 && S_ISREG (opened.st_mode) && lockWithoutWaiting (fd) == 0
            && ::lstat (path.toRawUTF8(), &named) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino;
        // Matching device and inode numbers show that the path still names the file that was
        // opened and locked. The unlink comes before the close, so a writer that has just created
        // this sibling finds the lock taken and tries another name.
        if (stale && ::unlink (path.toRawUTF8()) == 0)
            ++removed;
        ::close (fd);
    }

    return removed;
}
