#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// A small modal "please wait" box. Showing it never blocks the caller.
class SlDlgWait : public QDialog
{
    Q_OBJECT
public:
    SlDlgWait(QWidget *parent, const QString &text, bool modal = true, bool showCancel = false);

    QString text() const;
    void setText(const QString &text);
    // The Cancel button, which rejects the dialog; null when it has none.
    QPushButton *cancelButton() const;

    void setVisible(bool visible) override;

private:
    void makeButtons() const;

    QLabel *m_label;
    QPushButton *m_cancel = nullptr;
    bool m_wantsCancel = false;
};
