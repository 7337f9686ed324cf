#pragma once
// A label painting an icon followed, 10 pixels on, by its text; fixed to that size.

#include "framework/mVAssemblyExport.h"

#include <QLabel>
#include <QPixmap>

class MV_ASSEMBLY_EXPORT mVIconLabel : public QLabel
{
    Q_OBJECT

public:
    mVIconLabel(const QPixmap& icon, const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // (icon width + gap + text width, max(icon height, font height)).
    void FixSize();

    QPixmap m_icon;
    int m_gap = 10;
};
