#pragma once
// The start-up's translations: the program's Chinese catalogues and Qt's own.

#include <QTranslator>
#include <memory>
#include <vector>

class QCoreApplication;

// Installs on app every catalogue that loads, a missing one being skipped: Qt's own Chinese
// catalogue from Qt's translations folder (its dialogs and standard buttons), then the
// program's and the framework's compiled-in catalogues, which Qt asks first. Each stays
// installed while the returned translator lives.
std::vector<std::unique_ptr<QTranslator>> InstallTranslations(QCoreApplication& app);
