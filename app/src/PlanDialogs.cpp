/*
 * Builds two dialogs: one takes a comment of several lines and hands it on, the other shows fixed
 * help until it is confirmed. The input dialog checks the text on submit, emits it through
 * submitText and only then accepts, so a directly connected receiver has the text before the
 * dialog closes. The help dialog fills one HTML template with translated strings and gives back
 * nothing but its acceptance.
 */
#include "app/PlanDialogs.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace
{
// The numbers match the order of the strings passed to arg in OperationInstructionsDialog, heading
// and text by turns; a new paragraph needs its place in both.
const char* const kHelpTemplate = "\n        <p><b>%1</b>%2</p>\n        <p><b>%3</b>%4</p>\n"
                                  "        <p><b>%5</b></p>\n"
                                  "        <p style='margin-left:20px;'>%6</p>\n"
                                  "        <p><b>%7</b></p>\n"
                                  "        <p style='margin-left:20px;'>%8</p>\n    ";

const char* const kConfirmStyle =
    "\n        QPushButton {\n            background-color: #007BFF;\n"
    "            color: white;\n            border-radius: 5px;\n"
    "            font-family: \"Microsoft YaHei\";\n"
    "            font-weight: bold;\n            font-size: 14px;\n"
    "        }\n        QPushButton:hover {\n"
    "            background-color: #0056b3;\n        }\n"
    "        QPushButton:pressed {\n"
    "            background-color: #004085;\n        }\n    ";
} // namespace

MultiLineInputDialog::MultiLineInputDialog(QWidget* parent)
    : QDialog(parent), m_textEdit(new QPlainTextEdit(this)), m_submitButton(new QPushButton(this))
{
    setWindowTitle(tr("PlanCheck"));
    resize(400, 200);
    auto* label = new QLabel(this);
    m_textEdit->setPlaceholderText(tr("inputTip"));
    const QMargins margins = m_textEdit->contentsMargins();
    // Room for at least three lines: with a line spacing of 16 and margins of 1 above and below,
    // 48 + 2 + 10 = 60 pixels.
    m_textEdit->setMinimumHeight(3 * QFontMetrics(m_textEdit->font()).lineSpacing() +
                                 margins.top() + margins.bottom() + 10);
    m_submitButton->setText(tr("commit"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    layout->addWidget(label);
    layout->addWidget(m_textEdit);
    layout->addWidget(m_submitButton);
    connect(m_submitButton, &QPushButton::clicked, this, &MultiLineInputDialog::on_submit_clicked);
}

void MultiLineInputDialog::on_submit_clicked()
{
    // Not trimmed: white space alone is a comment.
    const QString text = m_textEdit->toPlainText();
    // An empty entry brings a warning and leaves the dialog open, so submitText never carries an
    // empty string.
    if (text.isEmpty())
    {
        QMessageBox::warning(this, tr("tip"), tr("contentNotEmpty"));
        return;
    }
    emit submitText(text);
    accept();
}

OperationInstructionsDialog::OperationInstructionsDialog(QWidget* parent)
    : QDialog(parent), m_textView(new QTextEdit(this)), m_confirmButton(new QPushButton(this))
{
    setWindowTitle(tr("OperationInstructions"));
    // Takes away only the title bar's help button and keeps the other flags.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    m_textView->setReadOnly(true);
    // With both scroll bars off and the size fixed below, the help has to fit the space given; a
    // longer translation may need a larger size.
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setFont(QFont(QStringLiteral("Microsoft YaHei"), 11));
    m_textView->setStyleSheet(
        QStringLiteral("QTextEdit { background-color: #f9f9f9; border: none; }"));
    // All eight strings go in with one arg call, so a percent sign and digit inside a translation
    // is not taken for a placeholder, as it could be in a chain of calls.
    m_textView->setHtml(QString::fromLatin1(kHelpTemplate)
                            .arg(tr("ChooseBracketTeeth"), tr("ClickTheMouseToSelect"),
                                 tr("CancleSelectBracketTeeth"), tr("MouseClickOutside"),
                                 tr("OperationMethodOne"), tr("PanelOperation"),
                                 tr("OperationMethodTwo"), tr("OperatorOperation")));
    layout->addWidget(m_textView);
    setFixedSize(600, 500);

    auto* row = new QHBoxLayout;
    row->addStretch();
    m_confirmButton->setText(tr("confirm"));
    m_confirmButton->setFixedSize(100, 35);
    m_confirmButton->setStyleSheet(QString::fromLatin1(kConfirmStyle));
    // As the default button it also answers the Enter key.
    m_confirmButton->setDefault(true);
    m_confirmButton->setFocus();
    row->addWidget(m_confirmButton);
    layout->addLayout(row);

    connect(m_confirmButton, &QPushButton::clicked, this, &QDialog::accept);
    // accept hides the dialog before it emits accepted, so this close meets a dialog that is
    // already hidden.
    connect(this, &QDialog::accepted, this, &QWidget::close);
}

void OperationInstructionsDialog::onConfirmClicked()
{
    accept();
}
