#pragma once
// The update gate of the program's start-up.

#include <QString>

// The update server's address: the build setting (mVSystemConfig::GetUpdateServerUrl),
// replaced by the environment variable MOLVEX_UPDATE_URL only when that names a loopback
// host (a local stand-in server); any other value is ignored with a debug line.
QString UpdateServerUrl();

// Compares the installed update list with the server's and, when files are due, shows the
// progress dialog until they are downloaded and the update script has started. True when
// start-up may continue: also when a due file failed (nothing is installed then and the
// script is not started); false when either list cannot be read, *cause (when given) then
// saying why in the user's words.
bool RunUpdateCheck(QString serverUrl, QString appName, QString* cause = nullptr);
