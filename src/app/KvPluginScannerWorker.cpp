#include "app/KvPluginScannerWorker.h"

KvPluginScannerWorker::KvPluginScannerWorker() = default;

KvPluginScannerWorker::~KvPluginScannerWorker() = default;

void KvPluginScannerWorker::handleMessageFromCoordinator (const juce::MemoryBlock&)
{
    // Scan requests are not served yet: no coordinator sends any.
}

void KvPluginScannerWorker::handleConnectionLost()
{
    juce::JUCEApplicationBase::quit();
}
