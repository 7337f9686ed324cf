#include "framework/mVCheckBox.h"

mVCheckBox::mVCheckBox(const QString& text, bool checked, QWidget* parent) : QCheckBox(text, parent)
{
    setLayoutDirection(Qt::RightToLeft);
    setChecked(checked);
}
