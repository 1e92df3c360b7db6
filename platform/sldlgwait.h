#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// A small "please wait" box, modal or not. Showing it never blocks the
// caller; a box that is not modal does not take the keys from its window.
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
