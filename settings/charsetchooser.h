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

    void setCurrentCodec(const QString &name);
    QString currentCodec();
};
