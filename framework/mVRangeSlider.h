#pragma once
// A slider with a low and a high handle on one track (x from 10 to width - 10).

#include "framework/mVAssemblyExport.h"

#include <QWidget>

class MV_ASSEMBLY_EXPORT mVRangeSlider : public QWidget
{
    Q_OBJECT

public:
    explicit mVRangeSlider(QWidget* parent = nullptr);

    // Also sets low = minimum and high = maximum; no signal, no repaint.
    void setRange(int minimum, int maximum);
    int GetLow() const { return m_low; }
    int GetHigh() const { return m_high; }

signals:
    void valueChanged(int low, int high);
    void dragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // False without positions (an empty range or a track of no width).
    bool HasTrack() const;
    int HandleX(int value) const;

    int m_minimum = 0;
    int m_maximum = 100;
    int m_low = 0;
    int m_high = 100;
    int m_dragged = 0; // 0 none, 1 low, 2 high
};
