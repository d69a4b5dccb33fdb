#pragma once

#include <juce_events/juce_events.h>

// The command-line identifier that makes the program the plug-in scanner of its twin.
inline constexpr const char* kvPluginScannerId = "lurvexpluginscanner";

// The program's role when its twin starts it to scan plug-ins: it answers over the framework's
// child-process connection and quits when the connection is lost.
class KvPluginScannerWorker : public juce::ChildProcessWorker
{
public:
    KvPluginScannerWorker();
    ~KvPluginScannerWorker() override;

    void handleMessageFromCoordinator (const juce::MemoryBlock& message) override;
    void handleConnectionLost() override;

private:
    JUCE_DECLARE_NON_COPYABLE (KvPluginScannerWorker)
};
