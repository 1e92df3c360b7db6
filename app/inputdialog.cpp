#include "inputdialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

bool escapeAt(const QString &text, int i)
{
    return text.mid(i, 3) == QLatin1String("%2C") || text.mid(i, 3) == QLatin1String("%25");
}

QString escapeEntry(const QString &entry)
{
    QString out;
    for (int i = 0; i < entry.size(); ++i) {
        const QChar c = entry.at(i);
        if (c == QLatin1Char(','))
            out += QLatin1String("%2C");
        else if (c == QLatin1Char('%') && escapeAt(entry, i))
            out += QLatin1String("%25");
        else
            out += c;
    }
    return out;
}

QString unescapeEntry(const QString &entry)
{
    QString out;
    for (int i = 0; i < entry.size(); ++i) {
        if (escapeAt(entry, i)) {
            out += entry.at(i + 2) == QLatin1Char('C') ? QLatin1Char(',') : QLatin1Char('%');
            i += 2;
        } else {
            out += entry.at(i);
        }
    }
    return out;
}

} // namespace

InputDialog::InputDialog(QWidget *parent, const QString &caption, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    setObjectName(QString::fromLatin1(caption.toLatin1()));
    setModal(modal);
    setWindowTitle(caption);

    combo = new QComboBox(this);
    combo->setEditable(true);
    combo->setMinimumWidth(380);
    combo->setFocus();
    combo->setDuplicatesEnabled(false);
    // The history is most recent first, and so is what Return adds.
    combo->setInsertPolicy(QComboBox::InsertAtTop);
    connect(combo->lineEdit(), &QLineEdit::returnPressed, this, &InputDialog::returned);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &InputDialog::confirmed);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(combo);
    layout->addWidget(buttonBox);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

InputDialog::~InputDialog() = default;

void InputDialog::setHistory(const QString &list)
{
    combo->clear();
    combo->addItems(splitHistory(list));
}

QString InputDialog::text() const
{
    return combo->currentText();
}

QString InputDialog::history() const
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return joinHistory(entries);
}

QStringList InputDialog::splitHistory(const QString &list)
{
    QStringList entries;
    const QStringList pieces = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &piece : pieces)
        entries << unescapeEntry(piece);
    return entries;
}

QString InputDialog::joinHistory(const QStringList &entries)
{
    QStringList pieces;
    for (const QString &entry : entries)
        pieces << escapeEntry(entry);
    return pieces.join(QLatin1Char(','));
}

void InputDialog::confirmed()
{
    keepTyped();
    accept();
}

void InputDialog::keepTyped()
{
    // What Return does in the combo box itself, so that OK leaves the
    // history in the same order: a new text joins the list at the top, and
    // a text already listed, by the combo box's own comparison, is chosen
    // instead of added twice.
    QLineEdit *edit = combo->lineEdit();
    const QString typed = edit->text();
    if (typed.isEmpty())
        return;
    Qt::MatchFlags match = Qt::MatchFixedString;
    if (!edit->completer() || edit->completer()->caseSensitivity() == Qt::CaseSensitive)
        match |= Qt::MatchCaseSensitive;
    int at = combo->findText(typed, match);
    if (at < 0) {
        at = 0;
        combo->insertItem(at, typed);
    }
    combo->setCurrentIndex(at);
}

void InputDialog::returned()
{
    // The combo box hands an unused Return to its line edit again, which
    // reports it a second time after the first has closed the dialog.
    if (!isVisible())
        return;
    accept();
}
