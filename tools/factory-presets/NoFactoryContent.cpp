// The generator of the factory presets is built before they exist: it carries none.
#include "library/KvFactoryPresets.h"

const char* kvfactory::findResource (const char*, int& size)
{
    size = 0;
    return nullptr;
}
