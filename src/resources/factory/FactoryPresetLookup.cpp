// The factory presets embedded at build time (see CMakeLists.txt beside this file).
#include "library/KvFactoryPresets.h"

#include "LurvexFactoryPresets.h"

const char* kvfactory::findResource (const char* resourceName, int& size)
{
    size = 0;
    return LurvexFactoryPresets::getNamedResource (resourceName, size);
}
