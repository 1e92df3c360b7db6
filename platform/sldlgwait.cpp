#include "sldlgwait.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SlDlgWait::SlDlgWait(QWidget *parent, const QString &text, bool modal, bool showCancel)
    : QDialog(parent)
{
    setModal(modal);
    setWindowTitle(text);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(text, this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumWidth(160);
    layout->addWidget(m_label);
    if (showCancel) {
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        m_cancel = buttons->button(QDialogButtonBox::Cancel);
    }
}

QString SlDlgWait::text() const
{
    return m_label->text();
}

void SlDlgWait::setText(const QString &text)
{
    m_label->setText(text);
}

QPushButton *SlDlgWait::cancelButton() const
{
    return m_cancel;
}
