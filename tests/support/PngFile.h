#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lurvex::test
{
// Writes the image as PNG, replacing the file and creating its folder; false when it cannot.
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace lurvex::test
