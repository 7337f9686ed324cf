#pragma once
// The base of floating forms over a view: a semi-transparent white rounded panel that keeps
// wheel, move and double-click events from the view beneath.

#include "framework/mVAssemblyExport.h"

#include <QVariant>
#include <QWidget>

class MV_ASSEMBLY_EXPORT mVForm : public QWidget
{
    Q_OBJECT

public:
    explicit mVForm(QWidget* parent = nullptr);

    // Shows data in the form; the base does nothing.
    virtual void Display(QVariant data);
    // Places the form in its parent; the base moves it to (50, 50).
    virtual void UpdateLocation();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Gives every descendant without a style sheet of its own (and without the property
    // "KeepStyle") the common font, and check boxes 28-pixel indicators.
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
