#include "filedialog.h"

#include <QDebug>
#include <QLineEdit>
#include <QVBoxLayout>

#include "fileselectionfilter.h"
#include "slfileselector.h"

FileDialog::FileDialog(int mode, const QString &filterText, QWidget *parent, const char *name,
                       bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
    , mode(mode)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);

    filter = new FileSelectionFilter(filterText, this);
    selector = new SlFileSelector(QString(), QString(), this, "");
    selector->setFilter(filter);
    connect(selector, &SlFileSelector::fileSelected, this, &FileDialog::fileSelected);
    connect(selector, &SlFileSelector::dirOpened, this, &FileDialog::dirOpened);
    selector->setListView();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(selector, 0);

    lineEdit = new QLineEdit(this);
    if (mode == 1) {
        layout->addWidget(lineEdit);
        // The handheld accepts a dialog from its title bar; here Return in the
        // name field does it.
        connect(lineEdit, &QLineEdit::returnPressed, this, &FileDialog::accept);
        setWindowTitle(tr("Save..."));
    } else {
        lineEdit->hide();
        setWindowTitle(tr("Open..."));
    }
}

FileDialog::~FileDialog() = default;

void FileDialog::setFileName(const QString &name)
{
    lineEdit->setText(name);
}

void FileDialog::setExtension(const QString &ext)
{
    extension = ext;
}

QString FileDialog::filePath() const
{
    return file.absoluteFilePath();
}

QString FileDialog::fileName() const
{
    return file.fileName();
}

QFileInfo FileDialog::chosenFile() const
{
    return QFileInfo(dir, lineEdit->text() + QLatin1Char('.') + extension);
}

void FileDialog::fileSelected(const QFileInfo &fi)
{
    file = fi;
    dir = fi.dir();
    lineEdit->setText(fi.baseName());
    if (mode == 0)
        accept();
}

void FileDialog::dirOpened(const QDir &d)
{
    dir = d;
    file = chosenFile();
    qDebug().noquote() << QStringLiteral("FileDialog::dirOpened(): ") + file.absoluteFilePath();
}

void FileDialog::accept()
{
    file = chosenFile();
    qDebug().noquote() << QStringLiteral("FileDialog::accept(): ") + file.absoluteFilePath();
    QDialog::accept();
}
