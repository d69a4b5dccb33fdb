/*
 * Answers plug-in scan requests in a child process. A request is first tried on the thread that
 * delivers it; an empty result puts it in a queue that the message thread works off, and the XML
 * reply goes out from whichever side finished. One mutex covers both the queue and the scanning,
 * so requests are scanned one at a time. Beside that, a polling thread tests the connection and
 * starts the shutdown once it is gone.
 */
#include "app/KvPluginScannerWorker.h"

#include <chrono>
#include <cstdlib>
#include <thread>

KvPluginScannerWorker::KvPluginScannerWorker()
{
    formatManager.addDefaultFormats();
}

KvPluginScannerWorker::~KvPluginScannerWorker()
{
    // The flag goes first, so the join waits for at most one more round of the loop; destroying a
    // thread that is still joinable would terminate the process.
    stopWatching = true;
    const std::lock_guard<std::mutex> sl (watchdogMutex);
    if (watchdog.joinable())
        watchdog.join();
    cancelPendingUpdate();
}

void KvPluginScannerWorker::handleConnectionMade()
{
    watchConnectionFromNowOn();
}

void KvPluginScannerWorker::watchConnectionFromNowOn()
{
    // The connection's thread (first message) and the message thread (start-up) may both get here.
    const std::lock_guard<std::mutex> sl (watchdogMutex);
    if (! watchdog.joinable())
        watchdog = std::thread ([this] { watchConnection(); });
}

void KvPluginScannerWorker::watchConnection()
{
    // The framework's own keep-alive message, which the other side ignores: sending it fails once
    // the other side has closed the connection.
    static const char keepAlive[] = "__ipc_p_";
    int failures = 0;

    while (! stopWatching.load())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

        // The 8 bytes leave out the string's terminator. Two failures in a row are needed, and one
        // success starts the count again.
        if (sendMessageToCoordinator (juce::MemoryBlock (keepAlive, 8)))
            failures = 0;
        else if (++failures == 2)
        {
            handleConnectionLost();
            return;
        }
    }
}

juce::OwnedArray<juce::PluginDescription> KvPluginScannerWorker::scanRequest (const juce::MemoryBlock& request)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::String formatName, fileOrIdentifier;

    if (! kvDecodeScanRequest (request, formatName, fileOrIdentifier))
        return found;

    for (auto* format : formatManager.getFormats())
    {
        if (format->getName() != formatName)
            continue;

        juce::PluginDescription described;
        described.fileOrIdentifier = fileOrIdentifier;
        described.pluginFormatName = formatName;

        // A format that may not run on this thread leaves the list empty, which
        // handleMessageFromCoordinator takes as the sign to queue the request.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread()
            || format->requiresUnblockedMessageThreadDuringCreation (described))
            format->findAllTypesForFile (found, fileOrIdentifier);

        break;
    }

    return found;
}

juce::String KvPluginScannerWorker::createReply (const juce::OwnedArray<juce::PluginDescription>& found)
{
    juce::XmlElement root (kvScanReplyTag);

    for (auto* description : found)
        if (description != nullptr)
            root.addChildElement (description->createXml().release());

    return root.toString();
}

void KvPluginScannerWorker::sendReply (const juce::OwnedArray<juce::PluginDescription>& found)
{
    const auto text = createReply (found);
    sendMessageToCoordinator (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

void KvPluginScannerWorker::handleMessageFromCoordinator (const juce::MemoryBlock& message)
{
    if (message.isEmpty())
        return;

    const std::lock_guard<std::mutex> sl (mutex);
    const auto found = scanRequest (message);

    if (! found.isEmpty())
    {
        sendReply (found);
        return;
    }

    // Empty also means undecodable or without plug-ins, so such a request is tried twice; the
    // second try replies even with an empty list.
    pendingRequests.push_back (message);
    triggerAsyncUpdate();
}

void KvPluginScannerWorker::handleAsyncUpdate()
{
    for (;;)
    {
        // Locking anew each round lets the connection's thread add requests between two scans.
        const std::lock_guard<std::mutex> sl (mutex);

        if (pendingRequests.empty())
            return;

        sendReply (scanRequest (pendingRequests.front()));
        pendingRequests.pop_front();
    }
}

void KvPluginScannerWorker::handleConnectionLost()
{
    juce::JUCEApplicationBase::quit();

    // The thread captures nothing, so it may outlive this object; _Exit skips destructors and exit
    // handlers, which could block too.
    std::thread ([] {
        std::this_thread::sleep_for (std::chrono::seconds (2));
        std::_Exit (0);
    }).detach();
}
