#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>
#include <QTreeWidget>

#include "mediainfo.h"

class QKeyEvent;
class QMouseEvent;

// The playlist: a flat, unsorted list of ten columns, the first holding the
// hidden full name that identifies a row everywhere in the program.
class PlaylistView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit PlaylistView(QWidget *parent = nullptr);
    ~PlaylistView() override;

    void addToPlaylist(const QString &fullName, MediaInfo info);
    // Appends many rows in one insertion and returns the last one (null for
    // none); the current row is left to the caller.
    QTreeWidgetItem *addRows(const QList<QPair<QString, MediaInfo>> &rows);
    void removeCurrent();
    // A row holding the full name, or null; without a scan of the rows.
    QTreeWidgetItem *rowFor(const QString &fullName) const;
    const QStringList &columnNames() const;
    // Each new row and each key is traced on stderr while on; the player
    // turns it off unless the debug setting is on.
    void setTracing(bool on);

    // Columns in automatic width take the width of their texts again, after
    // rows' texts changed (tags read later); a column the user or the
    // settings sized keeps its width. Given the rows that changed, only
    // their texts are measured: the widest text of the others is known.
    void remeasureColumns();
    void remeasureColumns(const QList<QTreeWidgetItem *> &changed);

    // The texts of columns 2 to 9 of a row for the name and its record.
    static QStringList columnTexts(const QString &fullName, const MediaInfo &info);

public slots:
    void up();
    void down();
    void scrollBy(int dx, int dy);

signals:
    // Every key press, before the list's own handling; the flag is not read back.
    void keyPressed(QKeyEvent *event, bool &accepted);
    // The current row changed; null when there is none.
    void currentRowChanged(QTreeWidgetItem *item);
    // A tap; null when it hit no row.
    void rowClicked(QTreeWidgetItem *item);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void reportCurrent(QTreeWidgetItem *item);
    QTreeWidgetItem *newRow(const QString &fullName, const MediaInfo &info);
    // One icon a type, shared by its rows.
    QIcon iconFor(const QString &fullName);
    // A column in automatic width is measured once, with the first rows it
    // gets, and keeps that width; a column the user or the settings sized is
    // never widened by the texts of new rows.
    void fixColumnWidths();
    void indexRows(int first, int last, int delta);
    void giveBackFreed();
    bool m_trimQueued = false;
    // The widest text of a column among rows, by the font's advance: the
    // delegate lays out that row's text alone instead of every row's.
    struct Widest
    {
        QPersistentModelIndex index;
        int advance = -1;
    };
    void noteWidest(Widest &widest, const QList<QTreeWidgetItem *> &rows, int column) const;
    // The width the column's texts need, as resizeColumnToContents gives it.
    int contentWidth(const Widest &widest, int column) const;
    QList<QTreeWidgetItem *> allRows() const;
    // Automatic-width columns -> the width they were last measured at; one
    // sized otherwise since then is no longer automatic.
    QHash<int, int> m_measured;
    // Automatic-width columns -> their widest text among all rows but
    // those not measured yet.
    QHash<int, Widest> m_widest;
    // Rows added since the widths were measured, while a width may be
    // measured again; a remeasure takes them in first.
    QSet<QTreeWidgetItem *> m_unmeasured;

    // Full name -> the first row that holds it, and the rows after it that
    // hold it too (rare: a name has one row), kept by the model's insertions
    // and removals (rows always get their name before they are inserted).
    QHash<QString, QTreeWidgetItem *> rowsByName;
    QHash<QString, QList<QTreeWidgetItem *>> moreRowsByName;

    QHash<QString, QIcon> m_icons;
    // The texts of a type and of a play time, one string each for all rows.
    QSet<QString> m_sharedTexts;
    // The type by the name's last suffix, in lower case: the look-up by
    // name matches it against every known pattern, a good part of a row's
    // making.
    QHash<QString, QString> m_typesBySuffix;

    QTreeWidgetItem *lastItem = nullptr;
    bool m_tracing = true;
    QStringList m_columnNames;
    // The row last reported through currentRowChanged, to report each change once.
    QTreeWidgetItem *m_reported = nullptr;
};
