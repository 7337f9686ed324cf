#pragma once
// A vertical strip of photo thumbnails (400 x 300) in a scroll area; a click reports the
// photo's kind.

#include "framework/mVAssemblyExport.h"
#include "framework/mVCaseImageType.h"

#include <QMap>
#include <QMetaType>
#include <QWidget>

class QPixmap;
class QScrollArea;
class QVBoxLayout;
struct stCaseRawData;
struct stCaseWebCheckData;

class MV_ASSEMBLY_EXPORT mVCaseImageGallery : public QWidget
{
    Q_OBJECT

public:
    explicit mVCaseImageGallery(QWidget* parent = nullptr);
    ~mVCaseImageGallery() override;

    int GetDefaultWidth() const;
    // Adds one thumbnail per photo of the current case (a second call adds a second set).
    void Initialize();
    // Emits itemClicked(type).
    void SelectImage(mV::CaseImageType type);
    // Downloads the record's photos and adds a thumbnail for each; the caller owns the
    // returned pixmaps.
    QMap<mV::CaseImageType, QPixmap*> LoadCasePhotoFromRaw(const stCaseRawData& data);
    QMap<mV::CaseImageType, QPixmap*> LoadCasePhotoFromRaw(const stCaseWebCheckData& data);

signals:
    void itemClicked(mV::CaseImageType type);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void AddThumbnail(mV::CaseImageType type, const QPixmap& photo);
    QMap<mV::CaseImageType, QPixmap*>
    DownloadThumbnails(const QMap<mV::CaseImageType, QString>& urls);

    QVBoxLayout* m_layout = nullptr; // owned by its widget inside the scroll area
};

Q_DECLARE_METATYPE(mV::CaseImageType)
