#include "player.h"

#include "fileselectionfilter.h"
#include "slfileselector.h"
#include "vembasettings.h"

#include <QMessageBox>
#include <QPointer>

void Player::showPreferences()
{
    QPointer<VembaSettings> dialog = new VembaSettings(this, tr("Preferences..."), true, {});
    dialog->setSettings(settings);
    const int result = dialog->exec();
    if (!dialog)
        return;

    if (result == QDialog::Accepted) {
        const QString failed = acceptSettings(dialog->settings());
        if (!failed.isEmpty()) {
            // What the user accepted is in use until the next save; only the
            // files still hold the old settings, and the user should know.
            auto *box = new QMessageBox(QMessageBox::Warning, tr("Preferences..."), failed,
                                        QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
        delete fileFilter;
        fileFilter = new FileSelectionFilter(settings.types, this);
        if (fileSelector)
            fileSelector->setFilter(fileFilter);
    }
    delete dialog.data();
}
