#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lurvex::test
{
// Writes the image as PNG, replacing the file and creating its folder; false when it cannot.
// Written beside it first and then moved over it, so that test processes running at once that
// save the same picture never leave a mixed or half-written file.
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace lurvex::test
