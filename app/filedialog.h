#pragma once

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QString>

class FileSelectionFilter;
class QDialogButtonBox;
class QLineEdit;
class SlFileSelector;

// Chooses a file: the current folder, the typed name, a dot and a fixed
// extension. Mode 0 opens (selecting a file accepts), mode 1 saves.
class FileDialog : public QDialog
{
    Q_OBJECT
public:
    FileDialog(int mode, const QString &filter, QWidget *parent = nullptr,
               const char *name = nullptr, bool modal = true, Qt::WindowFlags f = {});
    ~FileDialog() override;

    void setFileName(const QString &name);
    void setExtension(const QString &ext);
    QString filePath() const;
    QString fileName() const;

    void accept() override;
    // The chosen file is traced on stderr while on; the player turns it off
    // unless the debug setting is on.
    void setTracing(bool on) { tracing = on; }

    int mode = 0;
    SlFileSelector *selector = nullptr;
    FileSelectionFilter *filter = nullptr;
    QLineEdit *lineEdit = nullptr;
    // OK (save mode) and Cancel; Return in the name field accepts.
    QDialogButtonBox *buttonBox = nullptr;

protected slots:
    void fileSelected(const QFileInfo &fi);
    void dirOpened(const QDir &d);

private:
    QFileInfo chosenFile() const;

    QFileInfo file;
    QDir dir;
    QString extension;
    bool tracing = true;
};
