/*
 * Installs each Chinese catalogue that loads and returns the translators, which the caller must
 * keep: a QTranslator removes itself from the application when destroyed.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <utility>

std::vector<std::unique_ptr<QTranslator>> InstallTranslations(QCoreApplication& app)
{
    const std::pair<QString, QString> catalogues[] = {
        {QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)},
        {QStringLiteral(":/translations/MolvexCheck_zh_CN.qm"), QString()},
        {QStringLiteral(":/translations/MolvexAssembly_zh_CN.qm"), QString()},
    };
    std::vector<std::unique_ptr<QTranslator>> installed;
    for (const auto& [name, folder] : catalogues)
    {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(name, folder))
            continue;
        app.installTranslator(translator.get());
        // The move changes the owner, not the translator's address, so the pointer the application
        // holds stays valid.
        installed.push_back(std::move(translator));
    }
    return installed;
}
