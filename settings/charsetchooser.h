#pragma once

#include <QComboBox>
#include <QString>

// The text encodings of the codec registry, by the names the codecs give
// themselves, in the order of their MIB numbers.
class CharsetChooser : public QComboBox
{
public:
    explicit CharsetChooser(QWidget *parent = nullptr, const char *name = nullptr);
    ~CharsetChooser() override;

    // A name the registry spells differently selects the registry's
    // spelling; a name it doesn't know shows no item and is what
    // currentCodec gives until the user chooses one.
    void setCurrentCodec(const QString &name);
    QString currentCodec();

private:
    int itemNamed(const QString &name) const;

    QString unshownName;
};
