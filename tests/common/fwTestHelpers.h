#pragma once
// Helpers of the widget tests: answering modal dialogs and message boxes that the code
// under test opens, a table cell's tooltip, and a tab view that records its callbacks.

#include "framework/mVTabView.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

class QDialog;
class QModelIndex;
class QTableView;

// Answers the next modal dialogs as they appear, handlers in order. A dialog that is still
// open after its handler ran (a file dialog still loading its folder ignores accept) is
// handled again on the next poll. A dialog that stays up unanswered for kStuckMs (no handler
// left, or its handler cannot close it) fails the test, naming it, and is closed, so that the
// code waiting for it goes on. Keep the object alive while the code runs.
class ModalAnswerer
{
public:
    using Handler = std::function<void(QWidget*)>;
    explicit ModalAnswerer(std::vector<Handler> handlers);
    ~ModalAnswerer();
    // Texts of the message boxes seen so far.
    const QStringList& Texts() const { return m_texts; }
    int Answered() const { return m_answered; }

    static constexpr qint64 kStuckMs = 60000;

private:
    void Poll();
    // Fails the test and closes modal once it has waited kStuckMs unanswered.
    void CloseWhenStuck(QWidget* modal);

    std::vector<Handler> m_handlers;
    QPointer<QWidget> m_lastModal;
    QPointer<QWidget> m_waiting; // the modal up since m_waitingSince
    QElapsedTimer m_waitingSince;
    QStringList m_texts;
    int m_answered = 0;
    std::unique_ptr<QObject> m_timerOwner;
};

// Handlers for the usual cases.
ModalAnswerer::Handler PressButton(int standardButton);
ModalAnswerer::Handler ChooseFile(const QString& path);

// The tooltip the table shows over the cell, as a user's hover asks for it; empty when it
// shows none.
QString ToolTipOver(QTableView& table, const QModelIndex& index);

// A tab view widget that records what the framework asks of it.
class RecordingTabView : public QWidget, public mVTabView
{
public:
    QString GetTitle() const override { return title; }
    void OnTabButtonClicked(int id) override { clicked.push_back(id); }
    void EnterFunction(int id) override { entered.push_back(id); }
    void ExitFunction() override { ++exits; }
    void SwitchStepCallback(int stage, int step, int reason) override
    {
        steps.emplace_back(stage, step, reason);
    }
    std::unique_ptr<mVImage> GetViewSnapshot() const override;

    void AddTabButton(mVImageButton* button) { m_tabButtons.append(button); }

    QString title;
    std::vector<int> clicked;
    std::vector<int> entered;
    int exits = 0;
    std::vector<std::tuple<int, int, int>> steps;
    QSize snapshotSize; // empty: no snapshot
    // What a snapshot shows: a flat colour of its own, or over it a white square half the
    // picture's height, centred, or noise (which does not compress).
    enum class Picture
    {
        Flat,
        Square,
        Noise
    } picture = Picture::Flat;
    mutable int snapshots = 0;
};
