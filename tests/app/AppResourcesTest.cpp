// The program's compiled-in resources: every icon under its resource name with four equal
// frames where it is a button strip, and the Chinese catalogue; the start-up's translations.
#include "app/Translations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <vector>

namespace
{
struct CatalogueText
{
    QString context;
    QString source;
    QString translation;
};

// The texts of a .ts catalogue that are compiled (those it keeps as vanished or obsolete are
// not); empty when the file cannot be read.
std::vector<CatalogueText> ReadCatalogue(const char* path)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<CatalogueText> texts;
    QString context;
    CatalogueText text;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
    {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            text.source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
        {
            const QStringRef type = xml.attributes().value(QLatin1String("type"));
            const bool compiled =
                type != QLatin1String("vanished") && type != QLatin1String("obsolete");
            text.context = context;
            text.translation = xml.readElementText();
            if (compiled)
                texts.push_back(text);
        }
    }
    return xml.hasError() ? std::vector<CatalogueText>() : texts;
}
} // namespace

TEST(AppResources, ButtonStripsHaveFourSquareFrames)
{
    for (const char* name :
         {"upper_jaw",       "face_upper_jaw", "right_side",     "upward_side", "front_side",
          "back_side",       "left_side",      "face_lower_jaw", "lower_jaw",   "multi_view",
          "single_view",     "show_fdi",       "show_grid",      "show_attach", "show_bracket",
          "show_overlap",    "compare_view",   "section_view",   "show_ipr",    "occlusal_contact",
          "tooth_move_data", "multi_plan",     "multi_view_btn", "track_jaw"})
    {
        const QPixmap strip(QStringLiteral("://res/PNG/%1.png").arg(name));
        ASSERT_FALSE(strip.isNull()) << name;
        EXPECT_EQ(strip.width(), 4 * strip.height()) << name;
    }
    for (const char* name : {"bkg-black", "tooth_lost", "ipr", "add_attach", "remove_attach"})
        EXPECT_FALSE(QPixmap(QStringLiteral("://res/PNG/%1.png").arg(name)).isNull()) << name;
}

TEST(AppResources, CatalogueTranslatesTheProgramsKeys)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/translations/MolvexCheck_zh_CN.qm")));
    EXPECT_EQ(translator.translate("ClinicGuidePane", "Other operating instructions"),
              QStringLiteral("其他操作说明"));
    // The cause of a failed save is told in the program's language.
    EXPECT_EQ(translator.translate("ModelView", "The disk is full"), QStringLiteral("磁盘已满"));
    // The save failure's first line and the called-off submission are worded for a clinician.
    EXPECT_EQ(translator.translate("ModelView", "Scheme saving failure"),
              QStringLiteral("方案保存失败"));
    EXPECT_FALSE(translator
                     .translate("MainWindow", "The plan was not submitted. The changes are kept: "
                                              "save the plan again to submit it.")
                     .isEmpty());
}

// After the start-up's translation step every text of both catalogues is found under its
// context, as the classes' tr() calls ask for it (the catalogue tests check that they do).
TEST(AppResources, StartUpFindsEveryCatalogueTextUnderItsContext)
{
    const auto translations = InstallTranslations(*QCoreApplication::instance());
    for (const char* path : {MOLVEX_APP_CATALOGUE, MOLVEX_FRAMEWORK_CATALOGUE})
    {
        const std::vector<CatalogueText> texts = ReadCatalogue(path);
        EXPECT_FALSE(texts.empty()) << path;
        for (const CatalogueText& text : texts)
            EXPECT_EQ(QCoreApplication::translate(text.context.toUtf8().constData(),
                                                  text.source.toUtf8().constData()),
                      text.translation)
                << path << ": " << text.context.toStdString() << " / " << text.source.toStdString();
    }
}

// After the start-up's translation step the program's words and Qt's own dialogs and buttons
// are Chinese; they go with the translators.
TEST(AppResources, StartUpTranslatesTheProgramAndQtsOwnDialogs)
{
    {
        const auto translations = InstallTranslations(*QCoreApplication::instance());
        EXPECT_EQ(QCoreApplication::translate("ClinicGuidePane", "Other operating instructions"),
                  QStringLiteral("其他操作说明"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"),
                  QStringLiteral("查找范围："));
        const QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No);
        EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
        EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), QStringLiteral("否(&N)"));
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}
