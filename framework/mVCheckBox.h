#pragma once
// A check box whose box stands after its text.

#include "framework/mVAssemblyExport.h"

#include <QCheckBox>

class MV_ASSEMBLY_EXPORT mVCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    mVCheckBox(const QString& text, bool checked, QWidget* parent = nullptr);
};
