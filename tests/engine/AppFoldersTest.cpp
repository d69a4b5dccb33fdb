// The application folders: named below the user's folders (here a temporary HOME), never created.
#include "engine/KvAppFolders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

TEST (AppFolders, LieBelowTheUsersFoldersInTheTemporaryHome)
{
    // The reference is held until the last check, which compares addresses: a later call must hand
    // back this same object, not an equal copy.
    const auto& folders = getApplicationFolders();
    const auto home = lurvex::test::testHome();
    const auto appDataBase = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto documentsBase = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    EXPECT_EQ (folders.appDataFolder, appDataBase.getChildFile ("Brimsonwerk").getChildFile ("Lurvex 4"));
    EXPECT_EQ (folders.documentsFolder, documentsBase.getChildFile ("Brimsonwerk").getChildFile ("Lurvex 4"));
    EXPECT_EQ (folders.presetsFolder, folders.appDataFolder.getChildFile ("Presets"));
    EXPECT_EQ (folders.factorySamplesFolder, folders.documentsFolder.getChildFile ("Factory Samples"));
    EXPECT_EQ (folders.exportedLoopsFolder, folders.documentsFolder.getChildFile ("Exported Loops"));

    // With HOME redirected, a folder outside the temporary home would let other tests touch the
    // real user's files.
    for (const auto* folder : { &folders.appDataFolder, &folders.documentsFolder, &folders.presetsFolder,
                                &folders.factorySamplesFolder, &folders.exportedLoopsFolder })
        EXPECT_TRUE (folder->isAChildOf (home)) << folder->getFullPathName();

    // Whether the process-wide folders exist depends on what ran before in this process (a test
    // that saves the shared settings creates the app-data folder): naming is checked on fresh bases.
    const auto bases = home.getNonexistentChildFile ("named-only", "");
    // The base has to exist, otherwise the search below would find nothing merely because there
    // was nothing to search.
    ASSERT_TRUE (bases.createDirectory().wasOk());
    const auto named = makeApplicationFolders (bases.getChildFile ("appdata"), bases.getChildFile ("documents"));
    for (const auto* folder : { &named.appDataFolder, &named.documentsFolder, &named.presetsFolder,
                                &named.factorySamplesFolder, &named.exportedLoopsFolder })
    {
        SCOPED_TRACE (folder->getFullPathName());
        EXPECT_TRUE (folder->isAChildOf (bases));
        EXPECT_FALSE (folder->exists()) << "folders are only named, not created";
    }
    // The recursive search also catches what the five checks above cannot see, such as a parent
    // folder "Brimsonwerk" created without its "Lurvex 4" child.
    EXPECT_EQ (bases.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
    bases.deleteRecursively();
    EXPECT_EQ (&getApplicationFolders(), &folders);
}

// An empty file stands for an unknown base. Only the folders derived from that base become empty;
// those below the other base keep their normal paths.
TEST (AppFolders, UnknownBaseLeavesItsFoldersEmpty)
{
    const juce::File documents ("/tmp/docs");
    const auto noAppData = makeApplicationFolders ({}, documents);
    EXPECT_EQ (noAppData.appDataFolder, juce::File());
    EXPECT_EQ (noAppData.presetsFolder, juce::File());
    EXPECT_EQ (noAppData.documentsFolder.getFullPathName(), "/tmp/docs/Brimsonwerk/Lurvex 4");
    EXPECT_EQ (noAppData.exportedLoopsFolder.getFullPathName(), "/tmp/docs/Brimsonwerk/Lurvex 4/Exported Loops");

    // Appending names to an empty path with separators would give "/Brimsonwerk/Lurvex 4", so an
    // empty base has to be caught before any child is named.
    const auto none = makeApplicationFolders ({}, {});
    for (const auto& folder : { none.appDataFolder, none.documentsFolder, none.presetsFolder,
                                none.factorySamplesFolder, none.exportedLoopsFolder })
        EXPECT_EQ (folder.getFullPathName(), "") << "never a path at the filesystem root";
}

TEST (AppFoldersThreading, FirstUseFromManyThreadsBuildsOneValue)
{
    // The vector has its final size before any thread starts, so each thread writes its own
    // element and no lock is needed.
    std::vector<const ApplicationFolders*> seen (8, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while earlier threads may still
    // be running.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &getApplicationFolders(); });
    for (auto& t : threads)
        t.join();
    // All threads are joined by now, so the elements can be read. The set merges equal addresses:
    // eight results from one object leave a size of 1.
    EXPECT_EQ (std::set<const ApplicationFolders*> (seen.begin(), seen.end()).size(), 1u);
    EXPECT_FALSE (seen[0]->appDataFolder.getFullPathName().isEmpty());
}
