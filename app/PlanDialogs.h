#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;
class QTextEdit;

// Asks the reviewer for the comment that goes with a submitted plan.
class MultiLineInputDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MultiLineInputDialog(QWidget* parent = nullptr);

    QPlainTextEdit* GetTextEdit() const { return m_textEdit; }
    QPushButton* GetSubmitButton() const { return m_submitButton; }

signals:
    void submitText(QString text);

public slots:
    void on_submit_clicked();

private:
    QPlainTextEdit* m_textEdit;  // child
    QPushButton* m_submitButton; // child
};

// The fixed help text of plan modification.
class OperationInstructionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OperationInstructionsDialog(QWidget* parent = nullptr);

    QTextEdit* GetTextView() const { return m_textView; }
    QPushButton* GetConfirmButton() const { return m_confirmButton; }

public slots:
    void onConfirmClicked();

private:
    QTextEdit* m_textView;        // child
    QPushButton* m_confirmButton; // child
};
