#include "framework/mVCaseImageGallery.h"

#include "framework/mVCurrentCase.h"
#include "framework/mVRestfulRecords.h"
#include "framework/src/mVCasePhotos.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{
constexpr int kThumbWidth = 400;
constexpr int kThumbHeight = 300;
} // namespace

mVCaseImageGallery::mVCaseImageGallery(QWidget* parent) : QWidget(parent)
{
    // Queued connections and signal spies carry the kind by value.
    qRegisterMetaType<mV::CaseImageType>("mV::CaseImageType");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* inner = new QWidget;
    m_layout = new QVBoxLayout(inner);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setAlignment(Qt::AlignCenter);
    scroll->setWidget(inner);
}

mVCaseImageGallery::~mVCaseImageGallery() = default;

int mVCaseImageGallery::GetDefaultWidth() const
{
    return kThumbWidth;
}

void mVCaseImageGallery::AddThumbnail(mV::CaseImageType type, const QPixmap& photo)
{
    auto* label = new QLabel;
    label->setObjectName(QString::number(type));
    label->setStyleSheet(QStringLiteral("QLabel{background-color:rgb(224,224,224);}"));
    label->setFixedSize(kThumbWidth, kThumbHeight);
    label->setAlignment(Qt::AlignCenter);
    if (!photo.isNull())
        label->setPixmap(
            photo.scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::FastTransformation));
    m_layout->addWidget(label);
}

void mVCaseImageGallery::Initialize()
{
    const auto& photos = mVCurrentCase::GetInstance()->GetPhoto();
    for (auto it = photos.cbegin(); it != photos.cend(); ++it)
        AddThumbnail(it.key(), *it.value());
}

void mVCaseImageGallery::SelectImage(mV::CaseImageType type)
{
    emit itemClicked(type);
}

QMap<mV::CaseImageType, QPixmap*>
mVCaseImageGallery::DownloadThumbnails(const QMap<mV::CaseImageType, QString>& urls)
{
    QMap<mV::CaseImageType, QPixmap*> result;
    mVCasePhotos::Download(urls,
                           [&result](mV::CaseImageType type, std::unique_ptr<QPixmap> photo)
                           {
                               delete result.value(type, nullptr);
                               result.insert(type, photo.release());
                           });
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        AddThumbnail(it.key(), *it.value());
    return result;
}

QMap<mV::CaseImageType, QPixmap*>
mVCaseImageGallery::LoadCasePhotoFromRaw(const stCaseRawData& data)
{
    return DownloadThumbnails(mVCasePhotos::AddressesOf(data.recipe));
}

QMap<mV::CaseImageType, QPixmap*>
mVCaseImageGallery::LoadCasePhotoFromRaw(const stCaseWebCheckData& data)
{
    return DownloadThumbnails(mVCasePhotos::AddressesOf(data.caseImageEntity));
}

void mVCaseImageGallery::mousePressEvent(QMouseEvent* event)
{
    const auto* scroll = findChild<QScrollArea*>();
    const int scrolled = scroll != nullptr ? scroll->verticalScrollBar()->value() : 0;
    const QPoint position(event->pos().x(), event->pos().y() + scrolled);
    for (int i = 0; i < m_layout->count(); ++i)
    {
        const QWidget* label = m_layout->itemAt(i)->widget();
        if (label != nullptr && label->geometry().contains(position))
        {
            emit itemClicked(static_cast<mV::CaseImageType>(label->objectName().toInt()));
            return;
        }
    }
}
