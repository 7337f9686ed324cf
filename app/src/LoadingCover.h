#pragma once
// While something new loads into widgets, a plain panel over each hides what they showed and
// says what is loading: what they showed stays under it untouched, and shows again as it was
// when the cover goes.

#include <QObject>
#include <QPointer>
#include <QString>
#include <initializer_list>
#include <vector>

class QLabel;
class QWidget;

class LoadingCover : public QObject
{
    Q_OBJECT

public:
    // Covers each widget whole with a panel that shows text (none when empty), following the
    // widget's resizes, until the cover is destroyed; a widget destroyed meanwhile takes its
    // panel with it.
    LoadingCover(std::initializer_list<QWidget*> widgets, const QString& text);
    ~LoadingCover() override;
    LoadingCover(const LoadingCover&) = delete;
    LoadingCover& operator=(const LoadingCover&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QPointer<QLabel>> m_panels; // each a child of the widget it covers
};
