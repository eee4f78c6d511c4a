#include "support/TestSupport.h"

#ifdef ZUV_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <gtest/gtest.h>

namespace {
// Resets the environment before every test so that no test sees another's clock or GUIDs.
class TEnvironmentListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override { zuvtest::ResetEnvironment(); }
};
} // namespace

int main(int argc, char **argv)
{
    // Point every per-user folder at the test's own temporary folder before anything runs.
    const QByteArray root = zuvtest::TempRoot().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(QString::fromLocal8Bit(root + "/runtime"));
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
