#include "filedialog.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTreeWidget>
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

    // Until a folder is opened the file goes where the selector shows: the
    // document folder at first, never the folder the program started in.
    dir = selector->currentDir();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The list takes what room is left; the name field and the buttons keep
    // their height inside the dialog.
    layout->addWidget(selector, 1);

    lineEdit = new QLineEdit(this);
    if (mode == 1) {
        // A click on a file names it as the one to write, as activating it
        // does; a click on a folder names nothing.
        connect(selector->listWidget(), &QTreeWidget::itemClicked, this, [this] {
            const QFileInfo clicked(selector->currentFile(true));
            if (clicked.fileName().isEmpty())
                return;
            dir = clicked.dir();
            lineEdit->setText(clicked.fileName());
        });
        layout->addWidget(lineEdit);
        // What is typed names the file; in the list it would only jump
        // between rows, and Return there would open a folder.
        lineEdit->setFocus();
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        setWindowTitle(tr("Save..."));
    } else {
        lineEdit->hide();
        // Choosing a file opens it; there is nothing else to confirm.
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        setWindowTitle(tr("Open..."));
    }
    connect(buttonBox, &QDialogButtonBox::accepted, this, &FileDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &FileDialog::reject);
    layout->addWidget(buttonBox);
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
    // The extension is added unless the name already ends in it, in any case.
    const QString name = lineEdit->text();
    const QString suffix = QLatin1Char('.') + extension;
    if (!extension.isEmpty() && name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
        return QFileInfo(dir, name);
    return QFileInfo(dir, name + suffix);
}

void FileDialog::fileSelected(const QFileInfo &fi)
{
    file = fi;
    dir = fi.dir();
    lineEdit->setText(mode == 1 ? fi.fileName() : fi.baseName());
    if (mode == 0)
        accept();
}

void FileDialog::dirOpened(const QDir &d)
{
    dir = d;
    file = chosenFile();
    if (tracing)
        qDebug().noquote() << QStringLiteral("FileDialog::dirOpened(): ") + file.absoluteFilePath();
}

void FileDialog::accept()
{
    file = chosenFile();
    if (tracing)
        qDebug().noquote() << QStringLiteral("FileDialog::accept(): ") + file.absoluteFilePath();
    QDialog::accept();
}
