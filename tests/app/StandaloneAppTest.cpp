// The application object in process: the system quit request with open dialogs, and the font
// getters following the global font-size setting once the application has connected them.
#include "resources/KvFonts.h"
#include "app/KvStandaloneApp.h"
#include "engine/KvGlobalSettingsManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The application with its final quit recorded instead of ending the test's message loop.
class QuitRecordingApp final : public KvStandaloneApp
{
public:
    int quits = 0;
    // Read from the same millisecond clock as the moment a test asks to quit, so the difference
    // between the two is the wait.
    double quitTime = 0;

protected:
    // The base version is not called, so the message loop keeps running and a test can see whether
    // a second quit follows.
    void quitNow() override
    {
        ++quits;
        quitTime = juce::Time::getMillisecondCounterHiRes();
    }
};

// Modal without being made visible. The modal manager calls back from the message loop after the
// dismissal, not during it, so results and whatever onDismissed touches must still exist while
// messages are pumped.
struct Dialog
{
    juce::Component component;
    std::vector<int>& results;

    Dialog (std::vector<int>& resultsToUse, std::function<void()> onDismissed = {}) : results (resultsToUse)
    {
        component.enterModalState (false, juce::ModalCallbackFunction::create ([this, onDismissed] (int result) {
                                       results.push_back (result);
                                       if (onDismissed)
                                           onDismissed();
                                   }));
    }
};
} // namespace

TEST (StandaloneApp, AnswersTheFrameworkAsTheProgram)
{
    // Only constructed, not started, which is why there is no main window and no scanner worker.
    QuitRecordingApp app;
    EXPECT_EQ (app.getApplicationName(), "Lurvex 4");
    EXPECT_EQ (app.getApplicationVersion(), "4.0.2");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
    EXPECT_FALSE (app.backButtonPressed());
    EXPECT_EQ (app.getMainWindow(), nullptr);
    EXPECT_EQ (KvStandaloneApp::getPluginScannerWorker(), nullptr);
}

TEST (StandaloneApp, SystemQuitWithoutDialogsQuitsAtOnce)
{
    QuitRecordingApp app;
    app.systemRequestedQuit();
    EXPECT_EQ (app.quits, 1);
}

TEST (StandaloneApp, SystemQuitDismissesOpenDialogsThenQuitsAfterARetry)
{
    QuitRecordingApp app;
    std::vector<int> results;
    Dialog first (results), second (results);
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 2);

    const auto requested = juce::Time::getMillisecondCounterHiRes();
    app.systemRequestedQuit();
    // Counts active dialogs only, so it drops at once although the callbacks that fill results are
    // still pending.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (app.quits, 0) << "no quit while dialogs were open: it retries later";

    ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return app.quits > 0; }, 3000));
    EXPECT_EQ (app.quits, 1);
    // The bound lies 5 ms below the wait, which leaves room for timer rounding.
    EXPECT_GE (app.quitTime - requested, 95.0) << "the retry waits 100 ms";
    EXPECT_EQ (results, std::vector<int> ({ 0, 0 })) << "both dismissed with result 0";
}

TEST (StandaloneApp, SystemQuitRetriesUntilNoDialogIsLeft)
{
    // A dialog that answers its dismissal with another dialog (as a "save first?" chain does).
    QuitRecordingApp app;
    std::vector<int> results;
    // Held outside the callback that creates it, so the second dialog stays modal after that
    // callback has returned.
    std::unique_ptr<Dialog> followUp;
    Dialog first (results, [&] { followUp = std::make_unique<Dialog> (results); });

    app.systemRequestedQuit();
    ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return app.quits > 0; }, 3000));
    EXPECT_EQ (app.quits, 1);
    EXPECT_EQ (results, std::vector<int> ({ 0, 0 })) << "the follow-up was dismissed on the retry";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (StandaloneApp, FontsFollowTheFontSizeSetting)
{
    auto* settings = KvGlobalSettingsManager::getInstance();
    installFontSizeSetting();

    struct Case
    {
        int percent;
        float mainHeight15, boldHeight20;
    };
    // A height is the size times (1 + percent / 100): 15 at 10 percent gives 16.5. The 35 percent
    // row expects the heights of 20 percent, where the growth stops.
    const Case cases[] = { { 0, 15.0f, 20.0f }, { 10, 16.5f, 22.0f }, { 20, 18.0f, 24.0f }, { 35, 18.0f, 24.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        settings->setExtraFontHeight (c.percent);
        EXPECT_FLOAT_EQ (getMainFont (15.0f, 0.0f).getHeight(), c.mainHeight15);
        EXPECT_FLOAT_EQ (getBoldFont (20.0f, 0.05f).getHeight(), c.boldHeight20);
        EXPECT_FLOAT_EQ (getBoldFont (20.0f, 0.05f).getExtraKerningFactor(), 0.05f);
    }

    // The settings object and the font source are shared by the whole process, so both are put
    // back for tests that run later.
    settings->setExtraFontHeight (0);
    setExtraFontHeightSource (nullptr);
}
