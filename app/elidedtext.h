#pragma once

#include <QObject>
#include <QString>

class QLabel;

// Keeps a label's text within the label's width: each line that would not
// fit ends in "…" and the whole text is the label's tool tip, shown broken
// into lines no wider than the screen. The label then
// asks its layout for no more width than one character, so no tag or name can
// make its window wider than the screen; it still offers the whole text's
// width as its preferred size.
class ElidedText : public QObject
{
    Q_OBJECT
public:
    // From now on the label fits its text whenever it is shown or resized;
    // a text set with QLabel::setText before that counts as the whole text.
    static void keepWithin(QLabel *label);
    // The whole text, shown at once as far as it fits.
    static void setText(QLabel *label, const QString &text);
    // The whole text last given, not the shortened one the label shows.
    static QString fullText(const QLabel *label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ElidedText(QLabel *label);
    static ElidedText *of(const QLabel *label);
    void fit();

    QLabel *label;
    QString full;
    QString shown;
};
