// Test entry: one QApplication for the whole run (offscreen platform), then GoogleTest, each test
// started from the state the run started in.
#include "TestIsolation.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings, per-user files and the trash go to folders of this run, never the user's own. They are
    // set once, before anything reads them: GLib keeps the first values it sees for the whole run.
    QTemporaryDir home;
    if (home.isValid()) {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    InstallTestIsolation(home.isValid() ? home.filePath("config") : QString(), home.isValid() ? home.filePath("data") : QString());
    return RUN_ALL_TESTS();
}
