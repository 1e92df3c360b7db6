#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QDialogButtonBox;

// Asks for a stream address or a file name; the combo box's list is the
// history of earlier addresses. Return or OK accepts; Escape, Cancel or the
// window's close button cancel.
class InputDialog : public QDialog
{
    Q_OBJECT
public:
    InputDialog(QWidget *parent, const QString &caption, bool modal = true,
                Qt::WindowFlags f = {});
    ~InputDialog() override;

    void setHistory(const QString &list);
    QString text() const;
    QString history() const;

    // The history travels as one comma-joined text; a comma inside an entry
    // is written as "%2C" (and a "%" that would read as an escape as "%25"),
    // so histories written before entries could hold commas read unchanged.
    static QStringList splitHistory(const QString &list);
    static QString joinHistory(const QStringList &entries);

    QComboBox *combo = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

private slots:
    void returned();
    // OK: the typed text joins the history as Return would have it.
    void confirmed();

private:
    void keepTyped();
};
