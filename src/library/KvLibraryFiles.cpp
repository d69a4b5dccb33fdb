#include "library/KvLibraryFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

bool moveFileWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();

    if (! source.existsAsFile() || target.exists())
        return false;

    // The check above can race with another program; the kernel's no-replace rename cannot.
    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without the no-replace rename: a hard link fails when the name is taken.
    if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
        return false;

    return ::unlink (from.toRawUTF8()) == 0;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}
