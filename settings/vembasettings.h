#pragma once

#include "playersettings.h"
#include "vembasettingsbase.h"

#include <QString>

class QLineEdit;

// The preferences dialog: shows a settings record in the form's widgets and
// builds a new record from them. One dialog serves one use.
class VembaSettings : public VembaSettingsBase
{
    Q_OBJECT
public:
    // Shows itself maximized before it returns.
    VembaSettings(QWidget *parent, const QString &caption, bool modal, Qt::WindowFlags flags);
    ~VembaSettings() override;

    // Works on its own copy; url_history and history are not shown.
    void setSettings(PlayerSettings shown);
    // A fresh record from the widgets; url_history and history are null.
    PlayerSettings settings() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

protected slots:
    void cacheToggled(bool on) override;
    void cpuToggled(bool on) override;

private:
    int numberIn(const QLineEdit *field, int shownValue) const;

    // What setSettings showed: a number field whose text is no number gives
    // back the value it showed instead of a 0 the user never typed.
    PlayerSettings shownSettings;
};
