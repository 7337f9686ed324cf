#include "app/MainWindow.h"
#include "app/MemoryArenas.h"
#include "app/Translations.h"
#include "app/UpdateCheck.h"
#include "framework/mVUtilityTool.h"
#include "kit/mVCommonCache.h"
#include "render/mVRenderStatus.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextCodec>

int main(int argc, char* argv[])
{
    MemoryArenas::Bound();
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    // The 3D texts are drawn with the font shipped beside the program.
    const std::string font = mVUtilityTool::GetFontDir().toStdString();
    mVCommonCache::GetInstance()->SetFontFile(font);
    mVRenderStatus::GetInstance()->SetFontPath(font);

    // Installed first, so that the update's failure is told in the program's language too.
    const auto translations = InstallTranslations(app);
    QString cause;
    if (!RunUpdateCheck(UpdateServerUrl(), QCoreApplication::applicationName(), &cause))
    {
        QMessageBox::information(
            nullptr, QCoreApplication::translate("main", "Update Failed"),
            QCoreApplication::translate("main", "Update failed, Please go to the official "
                                                "website to download") +
                QLatin1Char('\n') + cause,
            QMessageBox::Ok);
        // A failed update is no successful run.
        return 1;
    }

    MainWindow window;
    window.show();
    return QApplication::exec();
}
