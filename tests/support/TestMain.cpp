#include "support/TestSupport.h"

#ifdef ZUV_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <gtest/gtest.h>
#include <vector>

namespace {
// Resets the environment before every test so that no test sees another's clock or GUIDs, and
// puts the per-user folders back after every test, and after every suite with what its set-up
// wrote, so that a test finds the settings and logs as they were however often and in whatever
// order the tests run.
class TEnvironmentListener : public testing::EmptyTestEventListener
{
    void OnTestSuiteStart(const testing::TestSuite &) override { Keep(); }
    void OnTestStart(const testing::TestInfo &) override
    {
        zuvtest::ResetEnvironment();
        Keep();
    }
    void OnTestEnd(const testing::TestInfo &) override { PutBack(); }
    void OnTestSuiteEnd(const testing::TestSuite &) override { PutBack(); }

    void Keep() { FKept.emplace_back(zuvtest::UserFolder()); }
    void PutBack()
    {
        // The logs are saved and the settings store dropped before the files go back.
        zuvtest::ResetEnvironment();
        FKept.back().Restore();
        FKept.pop_back();
        zuvtest::ResetEnvironment();
    }

    std::vector<zuvtest::TFolderSnapshot> FKept;
};
} // namespace

int main(int argc, char **argv)
{
    // Point every per-user folder at the test's own temporary folder before anything runs.
    zuvtest::UsePrivateUserFolders();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new TEnvironmentListener);
#ifdef ZUV_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
