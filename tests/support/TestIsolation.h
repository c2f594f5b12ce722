#pragma once
// Every test of a run starts from the state the run itself started in, whatever ran before it in the
// same process and in whatever order: empty settings and per-user data folders, the application's
// style, palettes, fonts, locale and names as they were, no override cursor, the mouse pointer back
// where it was, an empty clipboard. After each test the windows it left open are closed, tool tips go
// at once, and work it left on the global thread pool ends before the next test starts.
#include <QString>

#include <functional>

// Installs the resets; ConfigFolder and DataFolder are the run's settings and data folders (GLib
// keeps the first paths it sees, so the folders stay, only what is in them goes). An empty path is
// left alone.
void InstallTestIsolation(const QString& ConfigFolder, const QString& DataFolder);

// Adds a reset of a test program's own globals, run before every test after the run-wide ones.
void AtEveryTestStart(std::function<void()> Step);
