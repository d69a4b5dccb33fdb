#pragma once

#include "engine/KvPluginScannerProtocol.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

// The program's role when its twin starts it to scan plug-ins: each request names a format and a
// plug-in file; the reply lists the plug-in types found in it. Requests arrive on the connection's
// thread; a format that must be used on the message thread is served there, through the queue.
class KvPluginScannerWorker : public juce::ChildProcessWorker,
                              private juce::AsyncUpdater
{
public:
    KvPluginScannerWorker();
    ~KvPluginScannerWorker() override;

    void handleConnectionMade() override;
    // Starts watching the connection (once). Called as soon as the connection stands, before the
    // twin's first message: a twin that goes before sending it is noticed as well.
    void watchConnectionFromNowOn();
    void handleMessageFromCoordinator (const juce::MemoryBlock& message) override;
    // Quits. A plug-in that hangs keeps the message loop from ever quitting, so the process also
    // ends itself shortly afterwards if it is still there.
    void handleConnectionLost() override;

    // Scans one request with this process's formats; nothing when it may not run on this thread.
    juce::OwnedArray<juce::PluginDescription> scanRequest (const juce::MemoryBlock& request);
    static juce::String createReply (const juce::OwnedArray<juce::PluginDescription>& found);

private:
    void handleAsyncUpdate() override;
    void sendReply (const juce::OwnedArray<juce::PluginDescription>& found);

    void watchConnection();

    std::mutex mutex;
    std::deque<juce::MemoryBlock> pendingRequests;
    juce::AudioPluginFormatManager formatManager;

    // The framework notices a closed connection only on the message thread, which a hanging plug-in
    // blocks; this thread notices it by itself, so that the process ends when its twin lets go.
    std::mutex watchdogMutex;
    std::thread watchdog;
    std::atomic<bool> stopWatching { false };

    JUCE_DECLARE_NON_COPYABLE (KvPluginScannerWorker)
};
