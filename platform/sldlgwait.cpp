#include "sldlgwait.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SlDlgWait::SlDlgWait(QWidget *parent, const QString &text, bool modal, bool showCancel)
    : QDialog(parent)
{
    setModal(modal);
    // A box that leaves its window usable leaves it the keys too.
    if (!modal)
        setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(text);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(text, this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumWidth(160);
    layout->addWidget(m_label);
    // The button row is made when the box is first shown or its button is
    // asked for: a standard button looks up the icon theme, which costs a
    // program that only carries the box at its start.
    m_wantsCancel = showCancel;
}

void SlDlgWait::makeButtons() const
{
    if (!m_wantsCancel || m_cancel)
        return;
    auto *self = const_cast<SlDlgWait *>(this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, self);
    connect(buttons, &QDialogButtonBox::rejected, self, &QDialog::reject);
    self->layout()->addWidget(buttons);
    self->m_cancel = buttons->button(QDialogButtonBox::Cancel);
}

// Before the box takes its size for showing.
void SlDlgWait::setVisible(bool visible)
{
    if (visible)
        makeButtons();
    QDialog::setVisible(visible);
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
    makeButtons();
    return m_cancel;
}
