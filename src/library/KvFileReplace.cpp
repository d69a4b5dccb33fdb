/*
 * Writes the bytes to a temporary sibling, flushes and closes it before the rename, and leaves the
 * target as it was whenever an earlier step fails.
 */
#include "library/KvFileReplace.h"

bool replaceFileWithBytes (const juce::File& target, const void* data, std::size_t size)
{
    if (target.isDirectory())
        return false;

    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.failedToOpen() || ! out.write (data, size))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
